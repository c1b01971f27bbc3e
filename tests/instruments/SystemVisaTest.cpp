// SPDX-License-Identifier: MIT
// The run-time binding to a vendor VISA library, against a fake library built for the purpose.
#include "SystemVisa.h"

#include "BERTQX460GPIB.h"
#include "DriverFixture.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Loads the library again through dlopen to reach its test hooks. dlopen of a path already loaded
// returns the same handle, so the hooks see the calls SystemVisa made.
class SystemVisaTest : public DriverFixture {
protected:
    void* fake = ::dlopen(FAKE_VISA_LIBRARY, RTLD_NOW);
    // Looks up fakeVisaLog on each call and copies its text, one ';'-terminated entry per VISA
    // call.
    std::string log() { return reinterpret_cast<const char* (*)()>(::dlsym(fake, "fakeVisaLog"))(); }
    // Sets the status the library's viOpenDefaultRM will return.
    void reset(ViStatus openRMStatus) {
        reinterpret_cast<void (*)(ViStatus)>(::dlsym(fake, "fakeVisaReset"))(openRMStatus);
    }
    // Drops the fixture's reference, so the library stays loaded only while something else holds
    // it.
    ~SystemVisaTest() override { ::dlclose(fake); }
};

TEST_F(SystemVisaTest, DriverTalksThroughTheLoadedLibrary) {
    ASSERT_NE(fake, nullptr);
    reset(VI_SUCCESS);
    SystemVisa system(FAKE_VISA_LIBRARY);
    {
        // The driver lives in this block, so its destructor has closed the session and the
        // resource manager before the log is read.
        const InstrumentContext onSystem{record, connection, messenger, sleeper, system};
        connection.bertConnectionType = "QX460-GPIB";
        BERTQX460GPIB driver(onSystem, model("QX460-GPIB"));
        EXPECT_EQ(driver.deviceID(), "Corvane Technologies, QX460,FAKE");
        // On success the connection type stays as it was set; in the missing-library case it is
        // reset to None.
        EXPECT_EQ(connection.bertConnectionType, "QX460-GPIB");
    }
    // The order the driver must keep: open the resource manager (7), open GPIB0::17::INSTR on it
    // as session 8, set the timeout attribute to 5000, write *IDN?, read up to 200 bytes, then
    // close the session before the resource manager.
    EXPECT_EQ(log(), "openRM;open 7 GPIB0::17::INSTR 0 0;attr 8 3FFF001A 5000;write 8 *IDN?;read 8 200;"
                     "close 8;close 7;");
    EXPECT_TRUE(system.loadError().empty());
}

// 0x100000005 is 4294967301, above 32 bits; the log holding it whole shows SystemVisa passes the
// attribute value without narrowing it.
TEST_F(SystemVisaTest, AttributeValuesKeepAll64Bits) {
    reset(VI_SUCCESS);
    SystemVisa system(FAKE_VISA_LIBRARY);
    EXPECT_EQ(system.viSetAttribute(8, VI_ATTR_TMO_VALUE, 0x100000005ull), VI_SUCCESS);
    EXPECT_EQ(log(), "attr 8 3FFF001A 4294967301;");
}

// The resource manager's failure status reaches the caller unchanged.
TEST_F(SystemVisaTest, ResourceManagerFailureIsPassedOn) {
    reset(VI_ERROR_SYSTEM_ERROR);
    SystemVisa system(FAKE_VISA_LIBRARY);
    ViSession rm = 0;
    EXPECT_EQ(system.viOpenDefaultRM(&rm), VI_ERROR_SYSTEM_ERROR);
}

TEST_F(SystemVisaTest, MissingLibraryBehavesLikeAMachineWithoutVisa) {
    SystemVisa missing("libno-such-visa.so");
    const InstrumentContext onMissing{record, connection, messenger, sleeper, missing};
    connection.bertConnectionType = "QX460-GPIB";
    BERTQX460GPIB driver(onMissing, model("QX460-GPIB"));
    // The loader's own text for the missing library sits between the failure line and
    // kLanAlternative, under the title Initialize Error.
    EXPECT_EQ(messages(),
              (std::vector<Message>{{"Could not open a VISA Resource Manager\r\nlibno-such-visa.so: "
                                     "cannot open shared object file: No such file or directory\r\n" +
                                         std::string(kLanAlternative),
                                     "Initialize Error"}}));
    EXPECT_EQ(connection.bertConnectionType, "None");
}

// A path that is not a regular file is never opened: a pipe would block the program for good.
TEST_F(SystemVisaTest, APathThatIsNoRegularFileIsRefusedUnopened) {
    char folder[] = "/tmp/quindle-visa-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string fifo = std::string(folder) + "/visa.so";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A named pipe, a folder and a missing file are each refused with VI_ERROR_SYSTEM_ERROR and a
    // reason that starts with the path.
    for (const std::string& path : {fifo, std::string(folder), std::string(folder) + "/none.so"}) {
        SystemVisa notAFile(path);
        ViSession rm = 0;
        EXPECT_EQ(notAFile.viOpenDefaultRM(&rm), VI_ERROR_SYSTEM_ERROR);
        EXPECT_TRUE(notAFile.unavailableReason().starts_with(path + ": ")) << notAFile.unavailableReason();
    }
    EXPECT_EQ(SystemVisa(fifo).unavailableReason(), ""); // nothing tried before the first call
    ::unlink(fifo.c_str());
    ::rmdir(folder);
}

TEST_F(SystemVisaTest, LibraryWithoutTheVisaCallsIsRefused) {
    SystemVisa notVisa("libm.so.6");
    ViSession rm = 0;
    // VISA error statuses are negative; a library that loads but lacks viOpenDefaultRM fails, and
    // loadError names the missing call.
    EXPECT_LT(notVisa.viOpenDefaultRM(&rm), 0);
    EXPECT_NE(notVisa.loadError().find("viOpenDefaultRM"), std::string::npos);
}

} // namespace
