// What guards the file at the output's name, with the real ampcon: symbolic links of other users
// in a shared folder, the ACL and extended attributes of a file that is replaced, and descriptors
// of the earlier file that the run inherited.
#include "Namespaces.h"
#include "StalledRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace ampcontest;
using namespace wavebytes;

namespace {

namespace fs = std::filesystem;

const Bytes Earlier{'k', 'e', 'e', 'p'};

// A folder like /tmp (root's, sticky, everyone may write) beside a folder of the user who runs
// ampcon, and links in the shared one that lead into the user's. Two unprivileged users: the
// runner (a uid without an account) and nobody, who owns the links that are not followed.
class AmpconSharedFolder : public testing::Test {
protected:
  static constexpr uid_t Runner = 47011;

  void SetUp() override {
    const passwd* Nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || Nobody == nullptr)
      GTEST_SKIP() << "runs as root, with a user nobody";
    Other = Nobody->pw_uid;
    ASSERT_EQ(::chmod(Dir.Path().c_str(), 0755), 0);
    WriteFile(Dir / "in.wav", LongWave(1));
    MakeFolders();
  }
  void MakeFolders() {
    fs::create_directory(Dir / "shared");
    ASSERT_EQ(::chmod((Dir / "shared").c_str(), 01777), 0);
    fs::create_directories(Dir / "mine/sub");
    WriteFile(Dir / "mine/take.wav", Earlier);
    for (const char* Name : {"mine", "mine/sub", "mine/take.wav"})
      ASSERT_EQ(::chown((Dir / Name).c_str(), Runner, Runner), 0);
  }
  // A link in the shared folder to Target, owned by Owner.
  void Link(const std::string& Name, const std::string& Target, uid_t Owner) {
    fs::create_symlink(Target, Dir / ("shared/" + Name));
    ASSERT_EQ(::lchown((Dir / ("shared/" + Name)).c_str(), Owner, Owner), 0);
  }
  RunResult Run(const std::string& Output, bool Yes, uid_t User = Runner) {
    std::vector<std::string> Args{"/i=in.wav", "/o=" + Output, "/b=5", "/l=0.9"};
    if (Yes)
      Args.push_back("/y");
    return RunAmpcon(Args, Dir.Path(), "", "C", -1, -1, As(User));
  }

  TempDir Dir;
  uid_t Other = 0;
};

// Another user's link, at the name or on the way to it, is not followed, whether it leads to a
// file or nowhere yet, with or without /y, and whatever follows it (".." too): the run fails with
// a line that names the link, and nothing is made or replaced. Links of the runner and of the
// folder's owner lead on. Regression: "shared/d/../take.wav" was resolved as text before the
// walk, and the user's own take.wav beside the link's target replaced.
TEST_F(AmpconSharedFolder, LinksOfOthersAreNotFollowed) {
  const std::string Refused = "\" is a symbolic link of another user in a shared folder: not "
                              "followed.\r\n\r\n";
  const struct Case {
    const char* Name;
    const char* Output;   // the output's name, from Dir
    const char* Link;     // the link in the shared folder ...
    const char* Target;   // ... and where it leads
    bool OthersLink;      // nobody's, else the runner's or root's (Owner)
    uid_t Owner;          // when not nobody's
    bool Yes;             // /y
    const char* Replaced; // the file that a followed link lets the run make or replace
  } Cases[] = {
      {"to a file, /y", "shared/out.wav", "out.wav", "../mine/take.wav", true, 0, true, ""},
      {"to nowhere yet", "shared/out.wav", "out.wav", "../mine/new.wav", true, 0, false, ""},
      {"on the way", "shared/d/take.wav", "d", "../mine", true, 0, true, ""},
      {"dot-dot after it", "shared/d/../take.wav", "d", "../mine/sub", true, 0, true, ""},
      {"the runner's own, dot-dot after it", "shared/d/../take.wav", "d", "../mine/sub", false,
       Runner, true, "mine/take.wav"},
      {"the runner's own", "shared/out.wav", "out.wav", "../mine/take.wav", false, Runner, true,
       "mine/take.wav"},
      {"the folder owner's", "shared/out.wav", "out.wav", "../mine/new.wav", false, 0, false,
       "mine/new.wav"},
  };
  for (const Case& C : Cases) {
    MakeFolders();
    Link(C.Link, C.Target, C.OthersLink ? Other : C.Owner);
    const auto Shared = Listing(Dir / "shared"), Mine = Listing(Dir / "mine");
    const RunResult R = Run(C.Output, C.Yes);
    if (C.OthersLink) {
      EXPECT_EQ(R.ExitCode, 1) << C.Name;
      EXPECT_TRUE(R.Out.ends_with("*ERROR* - Output file \"" + Dir / "shared/" + C.Link + Refused))
          << C.Name << R.Out;
      EXPECT_EQ(Listing(Dir / "mine"), Mine) << C.Name;
      EXPECT_EQ(ReadFile(Dir / "mine/take.wav"), Earlier) << C.Name;
    } else {
      EXPECT_EQ(R.ExitCode, 0) << C.Name << R.Out;
      EXPECT_GT(ReadFile(Dir / C.Replaced).size(), 44u) << C.Name;
    }
    EXPECT_EQ(Listing(Dir / "shared"), Shared) << C.Name;
    EXPECT_TRUE(fs::is_symlink(Dir / ("shared/" + std::string(C.Link)))) << C.Name;
    fs::remove_all(Dir / "shared");
    fs::remove_all(Dir / "mine");
  }
}

// The rule holds for root too, as the system's does: root's run does not follow nobody's link,
// nor a ".." after it, in a path relative or absolute. Regression: as root, a file in a folder
// that only root may enter was replaced through ".." after nobody's link.
TEST_F(AmpconSharedFolder, RootDoesNotFollowThemEither) {
  const struct Case {
    const char* Name;
    std::string Output;
    const char* Link;
    const char* Target;
  } Cases[] = {{"at the name", "shared/out.wav", "out.wav", "../mine/take.wav"},
               {"dot-dot after it", Dir / "shared/d/../take.wav", "d", "../mine/sub"}};
  for (const Case& C : Cases) {
    MakeFolders();
    ASSERT_EQ(::chmod((Dir / "mine").c_str(), 0700), 0);
    ASSERT_EQ(::chown((Dir / "mine").c_str(), 0, 0), 0);
    Link(C.Link, C.Target, Other);
    const RunResult R =
        RunAmpcon({"/i=in.wav", "/o=" + C.Output, "/b=5", "/l=0.9", "/y"}, Dir.Path());
    EXPECT_EQ(R.ExitCode, 1) << C.Name;
    EXPECT_TRUE(R.Out.ends_with("*ERROR* - Output file \"" + Dir / "shared/" + C.Link +
                                "\" is a symbolic link of another user in a shared folder: not "
                                "followed.\r\n\r\n"))
        << C.Name << R.Out;
    EXPECT_EQ(ReadFile(Dir / "mine/take.wav"), Earlier) << C.Name;
    fs::remove_all(Dir / "shared");
    fs::remove_all(Dir / "mine");
  }
}

// --- what a replacement keeps ------------------------------------------------------------------

// What a command prints, and whether it succeeded.
std::pair<bool, std::string> Command(const std::string& Line) {
  std::string Out;
  FILE* Pipe = ::popen((Line + " 2>/dev/null").c_str(), "r");
  if (Pipe == nullptr)
    return {false, Out};
  char Buffer[256];
  for (std::size_t Got; (Got = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;)
    Out.append(Buffer, Got);
  return {::pclose(Pipe) == 0, Out};
}

std::string Acl(const std::string& Path) {
  return Command("getfacl -cp '" + Path + "'").second;
}

std::string Attribute(const std::string& Path, const char* Name) {
  char Value[64];
  const ssize_t Got = ::getxattr(Path.c_str(), Name, Value, sizeof Value);
  return Got < 0 ? "(none)" : std::string(Value, static_cast<std::size_t>(Got));
}

void WithoutUnnamedFiles() {
  ::setenv("LD_PRELOAD", NO_UNNAMED_FILES, 1);
  ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=1", 1);
}

// A replaced file's ACL and extended attributes pass to its successor exactly, its mode bits with
// them: the group that could only read still only reads, the named user still reads and writes.
// A file without an ACL gets none from its folder's default ACL. By either way of replacing.
TEST(AmpconReplacement, KeepsTheAclAndExtendedAttributes) {
  const struct Case {
    const char* Name;
    bool FileAcl; // the replaced file has an ACL and an attribute
    bool Hidden;  // the hidden-temporary way, else the unnamed one
  } Cases[] = {{"ACL, unnamed", true, false},
               {"ACL, hidden temporary", true, true},
               {"default ACL, unnamed", false, false},
               {"default ACL, hidden temporary", false, true}};
  for (const Case& C : Cases) {
    TempDir Dir;
    WriteFile(Dir / "in.wav", LongWave(1));
    fs::create_directory(Dir / "takes");
    const std::string Out = Dir / "takes/out.wav";
    WriteFile(Out, Earlier);
    ASSERT_EQ(::chmod(Out.c_str(), 0640), 0);
    if (C.FileAcl) {
      if (!Command("setfacl -m u:1501:rw '" + Out + "'").first)
        GTEST_SKIP() << "no ACLs here (setfacl from package acl)";
      if (::setxattr(Out.c_str(), "user.take", "seven", 5, 0) != 0)
        GTEST_SKIP() << "no user attributes here";
    } else if (!Command("setfacl -d -m u:1501:rwx '" + Dir / "takes" + "'").first) {
      GTEST_SKIP() << "no ACLs here (setfacl from package acl)";
    }
    const std::string AclBefore = Acl(Out), AttributeBefore = Attribute(Out, "user.take");
    struct stat Before {};
    ASSERT_EQ(::stat(Out.c_str(), &Before), 0);
    const RunResult R =
        RunAmpcon({"/i=in.wav", "/o=takes/out.wav", "/b=5", "/l=0.9", "/y"}, Dir.Path(), "", "C",
                  -1, -1, C.Hidden ? WithoutUnnamedFiles : std::function<void()>());
    EXPECT_EQ(R.ExitCode, 0) << C.Name << R.Out;
    struct stat After {};
    ASSERT_EQ(::stat(Out.c_str(), &After), 0);
    EXPECT_NE(After.st_ino, Before.st_ino) << C.Name << ": replaced, not written in place";
    EXPECT_GT(After.st_size, 44) << C.Name;
    EXPECT_EQ(After.st_mode, Before.st_mode) << C.Name;
    EXPECT_EQ(Acl(Out), AclBefore) << C.Name;
    EXPECT_EQ(Attribute(Out, "user.take"), AttributeBefore) << C.Name;
    EXPECT_EQ(Listing(Dir / "takes"), std::vector<std::string>{"out.wav"}) << C.Name;
  }
}

// With /proc taken away (a container's mount namespace), the ACL still passes exactly: it is read
// and written by descriptor. Regression: without /proc the ACL was left out, and a group that
// could do nothing with the replaced file could read and write its successor.
TEST(AmpconReplacement, KeepsTheAclWithoutProc) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's runtime cannot start without /proc";
#endif
  if (::geteuid() != 0)
    GTEST_SKIP() << "taking /proc away in a mount namespace needs root (CAP_SYS_ADMIN)";
  for (const bool Hidden : {false, true}) {
    TempDir Dir;
    WriteFile(Dir / "in.wav", LongWave(1));
    const std::string Out = Dir / "out.wav";
    WriteFile(Out, Earlier);
    ASSERT_EQ(::chmod(Out.c_str(), 0664), 0);
    if (!Command("setfacl -m g::---,u:1501:rw '" + Out + "'").first)
      GTEST_SKIP() << "no ACLs here (setfacl from package acl)";
    const std::string AclBefore = Acl(Out);
    struct stat Before {};
    ASSERT_EQ(::stat(Out.c_str(), &Before), 0);
    const RunResult R = RunAmpcon({"/i=in.wav", "/o=out.wav", "/b=5", "/l=0.9", "/y"}, Dir.Path(),
                                  "", "C", -1, -1, [Hidden] {
                                    if (Hidden)
                                      WithoutUnnamedFiles();
                                    WithoutProcMounted();
                                  });
    if (R.ExitCode == NoNamespace)
      GTEST_SKIP() << "no mount namespace can be made here";
    EXPECT_EQ(R.ExitCode, 0) << Hidden << R.Out;
    struct stat After {};
    ASSERT_EQ(::stat(Out.c_str(), &After), 0);
    EXPECT_NE(After.st_ino, Before.st_ino) << Hidden;
    EXPECT_EQ(After.st_mode, Before.st_mode) << Hidden;
    EXPECT_EQ(Acl(Out), AclBefore) << Hidden;
    EXPECT_NE(AclBefore.find("group::---"), std::string::npos) << AclBefore;
    EXPECT_EQ(Listing(Dir.Path()), (std::vector<std::string>{"in.wav", "out.wav"})) << Hidden;
  }
}

// The stored capabilities of a file: the effective flag and CAP_NET_RAW permitted.
Bytes NetRawCapability() {
  vfs_cap_data Data{};
  Data.magic_etc = VFS_CAP_REVISION_2 | VFS_CAP_FLAGS_EFFECTIVE;
  Data.data[0].permitted = 1u << CAP_NET_RAW;
  const auto* Raw = reinterpret_cast<const uint8_t*>(&Data);
  return Bytes(Raw, Raw + XATTR_CAPS_SZ_2);
}

Bytes Capability(const std::string& Path) {
  Bytes Value(64);
  const ssize_t Got = ::getxattr(Path.c_str(), "security.capability", Value.data(), Value.size());
  Value.resize(Got < 0 ? 0 : static_cast<std::size_t>(Got));
  return Value;
}

// A replaced file's capabilities (setcap) stay with its successor, though the kernel takes them
// from a file that is written: they are set again after the last write. Where they cannot be set
// (a user without CAP_SETFCAP), nothing is replaced. Regression: they were copied before the
// data, and lost.
TEST(AmpconReplacement, KeepsCapabilitiesOrReplacesNothing) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "setting capabilities needs root (CAP_SETFCAP)";
  constexpr uid_t Runner = 47011;
  const struct Case {
    const char* Name;
    bool Hidden;
    uid_t User;
  } Cases[] = {
      {"unnamed", false, 0}, {"hidden temporary", true, 0}, {"another user", false, Runner}};
  for (const Case& C : Cases) {
    TempDir Dir;
    ASSERT_EQ(::chmod(Dir.Path().c_str(), 0755), 0);
    WriteFile(Dir / "in.wav", LongWave(1));
    fs::create_directory(Dir / "takes");
    const std::string Out = Dir / "takes/out.wav";
    WriteFile(Out, Earlier);
    ASSERT_EQ(::chown((Dir / "takes").c_str(), C.User, C.User), 0);
    ASSERT_EQ(::chown(Out.c_str(), C.User, C.User), 0);
    const Bytes Caps = NetRawCapability();
    if (::setxattr(Out.c_str(), "security.capability", Caps.data(), Caps.size(), 0) != 0)
      GTEST_SKIP() << "no file capabilities here";
    const RunResult R = RunAmpcon({"/i=in.wav", "/o=takes/out.wav", "/b=5", "/l=0.9", "/y"},
                                  Dir.Path(), "", "C", -1, -1, [&C] {
                                    if (C.Hidden)
                                      WithoutUnnamedFiles();
                                    if (C.User != 0)
                                      As(C.User)();
                                  });
    EXPECT_EQ(Capability(Out), Caps) << C.Name;
    EXPECT_EQ(Listing(Dir / "takes"), std::vector<std::string>{"out.wav"}) << C.Name;
    if (C.User == 0) {
      EXPECT_EQ(R.ExitCode, 0) << C.Name << R.Out;
      EXPECT_GT(ReadFile(Out).size(), 44u) << C.Name;
    } else {
      EXPECT_EQ(R.ExitCode, 1) << C.Name;
      EXPECT_TRUE(R.Out.ends_with("*ERROR* - File I/O error writing RIFF header.\r\n\r\n"))
          << C.Name << R.Out;
      EXPECT_EQ(ReadFile(Out), Earlier) << C.Name;
    }
  }
}

// --- descriptors of the earlier file that the run inherited -------------------------------------

// A descriptor that reads the earlier file, inherited as 7 (`7<out.wav`), does not keep /y from
// replacing it by a rename, which that descriptor never sees: it reads the earlier bytes to the
// end. The in-place way would change what it reads and is still refused, as is the input itself
// under another name (a hard link). Regression: every replacement was refused.
TEST(AmpconInherited, ReaderOfTheEarlierFile) {
  const passwd* Nobody = ::getpwnam("nobody");
  const struct Case {
    const char* Name;
    const char* Output;
    bool InPlace; // as nobody, in a folder of root's where only out.wav is nobody's
    int ExitCode;
    const char* Ends; // the error line of a failed run
  } Cases[] = {{"renamed over", "out.wav", false, 0, ""},
               {"the input", "in-hard.wav", false, 1, "in.wav\"\r\n\r\n"},
               {"in place", "out.wav", true, 1, "File I/O error writing RIFF header.\r\n\r\n"}};
  for (const Case& C : Cases) {
    if (C.InPlace && (::geteuid() != 0 || Nobody == nullptr))
      GTEST_SKIP() << "in place: runs as root, with a user nobody";
    TempDir Dir;
    WriteFile(Dir / "in.wav", LongWave(1));
    WriteFile(Dir / "out.wav", Earlier);
    fs::create_hard_link(Dir / "in.wav", Dir / "in-hard.wav");
    ASSERT_EQ(::chmod(Dir.Path().c_str(), 0755), 0);
    if (C.InPlace) {
      ASSERT_EQ(::chown((Dir / "out.wav").c_str(), Nobody->pw_uid, Nobody->pw_gid), 0);
    }
    const std::string Held = Dir / (std::string(C.Output) == "out.wav" ? "out.wav" : "in.wav");
    const Bytes Content = ReadFile(Held);
    const ampliva::test::UniqueFd Reader(::open(Held.c_str(), O_RDONLY)); // inheritable
    ASSERT_GE(Reader.Get(), 0);
    const auto BeforeExec = [&] {
      if (::dup2(Reader.Get(), 7) != 7)
        ::_exit(124);
      if (C.InPlace)
        As(Nobody->pw_uid)();
    };
    const RunResult R =
        RunAmpcon({"/i=in.wav", std::string("/o=") + C.Output, "/b=5", "/l=0.9", "/y"}, Dir.Path(),
                  "", "C", -1, -1, BeforeExec);
    EXPECT_EQ(R.ExitCode, C.ExitCode) << C.Name << R.Out;
    if (C.ExitCode == 0) {
      EXPECT_GT(ReadFile(Dir / "out.wav").size(), 44u) << C.Name;
    } else {
      EXPECT_TRUE(R.Out.ends_with(C.Ends)) << C.Name << R.Out;
      EXPECT_EQ(ReadFile(Held), Content) << C.Name;
    }
    Bytes Read(Content.size() + 1);
    EXPECT_EQ(::pread(Reader.Get(), Read.data(), Read.size(), 0),
              static_cast<ssize_t>(Content.size()))
        << C.Name << ": the inherited descriptor reads the earlier bytes";
    Read.resize(Content.size());
    EXPECT_EQ(Read, Content) << C.Name;
  }
}

} // namespace
