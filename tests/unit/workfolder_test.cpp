// The suite's folder in the documents folder: where it is, and the samples it is given.
#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"
#include "tools/suite/workfolder.h"

namespace {

namespace fs = std::filesystem;

// Samples laid out as the build and the package keep them: one folder a program.
void writeSamples(const TempDir& dir) {
    fs::create_directories(dir / "samples" / "toneplayer");
    fs::create_directories(dir / "samples" / "keypiano");
    dir.write("samples/toneplayer/music1.txt", "440,18,0,0\r\n");
    dir.write("samples/toneplayer/music2.txt", "220,9,0,0\r\n");
    // These bytes are neither readable text nor ended by a newline, so comparing the copy later
    // shows that the content is carried over byte for byte.
    dir.write("samples/keypiano/primjer.muz", std::string(507, '\x01'));
    dir.write("samples/.copied", "");
}

TEST(WorkFolder, MadeAtFirstUseWithEverySampleInOneFolder) {
    TempDir dir;
    writeSamples(dir);
    // Neither Dokumenti nor Suite exists yet, so the call has to make the parent folder as well.
    const fs::path folder = dir / "Dokumenti" / "Suite";
    // The vectors are compared in order. The sample from keypiano comes before the two from
    // toneplayer, so the list goes by the program's folder first; sorted by bare file name,
    // music1.txt would lead.
    EXPECT_EQ(prepareWorkFolder(folder, dir / "samples"),
              (std::vector<std::string>{"primjer.muz", "music1.txt", "music2.txt"}));
    EXPECT_EQ(dir.read("Dokumenti/Suite/music1.txt"), "440,18,0,0\r\n");
    EXPECT_EQ(dir.read("Dokumenti/Suite/primjer.muz"), std::string(507, '\x01'));
    EXPECT_FALSE(fs::exists(folder / ".copied")) << "the build's hidden files are no samples";
    // The iterator counts hidden entries too, so exactly three means the three samples and nothing
    // else; one leftover would make it four.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3) << "no temporary file is left";
}

TEST(WorkFolder, NeverReplacesAPersonsFileInAnyCase) {
    TempDir dir;
    writeSamples(dir);
    fs::create_directories(dir / "Suite");
    dir.write("Suite/MUSIC1.TXT", "moja pjesma");
    dir.write("Suite/primjer.muz", "moj primjer");
    // Of the three samples two names are taken, one of them in other letter case, so only
    // music2.txt is copied and reported.
    EXPECT_EQ(prepareWorkFolder(dir / "Suite", dir / "samples"), std::vector<std::string>{"music2.txt"});
    EXPECT_EQ(dir.read("Suite/MUSIC1.TXT"), "moja pjesma");
    // This needs a file system that tells upper from lower case; on any other, the person's
    // MUSIC1.TXT would answer to this name too.
    EXPECT_FALSE(fs::exists(dir / "Suite" / "music1.txt")) << "music1.txt and MUSIC1.TXT are one name to a program";
    EXPECT_EQ(dir.read("Suite/primjer.muz"), "moj primjer");
    EXPECT_TRUE(prepareWorkFolder(dir / "Suite", dir / "samples").empty()) << "a second start copies nothing";
}

TEST(WorkFolder, RemovesACopyCutShortAndRefusesAFileInItsPlace) {
    TempDir dir;
    writeSamples(dir);
    fs::create_directories(dir / "Suite");
    dir.write("Suite/.suite-sample-Ab12Cd", "half a co");
    prepareWorkFolder(dir / "Suite", dir / "samples");
    EXPECT_FALSE(fs::exists(dir / "Suite" / ".suite-sample-Ab12Cd"));

    dir.write("taken", "a file, not a folder");
    try {
        prepareWorkFolder(dir / "taken", dir / "samples");
        // Reached only when the call returns without throwing. ADD_FAILURE records the failure and
        // lets the test go on to the checks below.
        ADD_FAILURE() << "a file where the folder should be is refused";
    } catch (const std::runtime_error& e) {
        // Filesystem errors derive from std::runtime_error as well, so the type alone proves
        // little; the message must also hold the refused path.
        EXPECT_NE(std::string(e.what()).find((dir / "taken").string()), std::string::npos) << e.what();
    }
    EXPECT_TRUE(prepareWorkFolder(dir / "Other", dir / "missing").empty()) << "no samples, nothing to copy";
    EXPECT_TRUE(fs::is_directory(dir / "Other"));
}

// A link on the way to the folder that points nowhere: the message says which link is broken and
// where it points, and nothing is made where it points.
struct BrokenLink {
    const char* name;
    const char* link;       // made in the test's folder, pointing to `target`
    const char* target;
    const char* folder;     // the folder asked for
    const char* linkShown;  // how the message names the link
};
void PrintTo(const BrokenLink& c, std::ostream* os) { *os << c.name; }

class WorkFolderLink : public ::testing::TestWithParam<BrokenLink> {};

TEST_P(WorkFolderLink, ThatIsBrokenIsNamedWithWhereItPoints) {
    const BrokenLink& c = GetParam();
    TempDir dir;
    writeSamples(dir);
    // For the link Documents/Suite this makes Documents; for the link Documents the parent is the
    // test's folder itself, which is already there.
    fs::create_directories((dir / c.link).parent_path());
    fs::create_symlink(dir / c.target, dir / c.link);
    // The message says "it" when the link is the very folder asked for, since that path has just
    // been named; a link higher up is given by its full path.
    const std::string link = std::string(c.linkShown) == "it" ? "it" : (dir / c.linkShown).string();
    try {
        prepareWorkFolder(dir / c.folder, dir / "samples");
        ADD_FAILURE() << "a folder behind a broken link is not made";
    } catch (const std::runtime_error& e) {
        // The whole text is compared, so any change to the message's wording must be made here
        // too.
        EXPECT_EQ(std::string(e.what()), "cannot make the folder " + (dir / c.folder).string() + ": " + link +
                                             " is a broken link to " + (dir / c.target).string() +
                                             ", which does not exist");
    }
    EXPECT_FALSE(fs::exists(dir / c.target)) << "nothing is made where the link points";
}

// The lambda turns each case's name into part of the test's name, so names must be unique and hold
// no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Links, WorkFolderLink, ::testing::Values(
    BrokenLink{"TheFolderItself", "Documents/Suite", "usb/Suite", "Documents/Suite", "it"},
    BrokenLink{"TheDocumentsFolder", "Documents", "usb/Documents", "Documents/Suite", "Documents"}),
    [](const testing::TestParamInfo<BrokenLink>& info) { return std::string(info.param.name); });

struct Documents {
    const char* environment;  // XDG_DOCUMENTS_DIR, nullptr for none
    const char* userDirs;     // the line in user-dirs.dirs, nullptr for no file
    // Without a leading slash, because joining a path with an absolute one would drop the home
    // folder.
    const char* expected;     // below HOME
};

void PrintTo(const Documents& c, std::ostream* os) { *os << "~/" << c.expected; }

class DocumentsFolder : public ::testing::TestWithParam<Documents> {};

TEST_P(DocumentsFolder, FromTheEnvironmentThenUserDirsThenDocuments) {
    const Documents& c = GetParam();
    TempDir home;
    // The environment belongs to the whole process and outlasts a test, so every case sets or
    // clears all three variables and inherits nothing from the case before.
    setenv("HOME", home.path().c_str(), 1);
    // With this variable unset the configuration folder falls back to .config below HOME, where
    // the file is written.
    unsetenv("XDG_CONFIG_HOME");
    if (c.environment) setenv("XDG_DOCUMENTS_DIR", (home.path().string() + c.environment).c_str(), 1);
    else unsetenv("XDG_DOCUMENTS_DIR");
    if (c.userDirs) {
        fs::create_directories(home / ".config");
        home.write(".config/user-dirs.dirs", std::string("# written by xdg-user-dirs-update\n") + c.userDirs + "\n");
    }
    // None of the expected folders is made here, so the answer is a path that need not exist yet.
    EXPECT_EQ(documentsFolder(), home.path() / c.expected);
}

// In the first case both sources are given and the environment's Spisi wins over Dokumenti; in the
// third the file exists but sets only the music folder, so the answer falls back to Documents, as
// it does with no file.
INSTANTIATE_TEST_SUITE_P(Cases, DocumentsFolder,
                         ::testing::Values(Documents{"/Spisi", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumenti\"", "Spisi"},
                                           Documents{nullptr, "XDG_DOCUMENTS_DIR=\"$HOME/Dokumenti\"", "Dokumenti"},
                                           Documents{nullptr, "XDG_MUSIC_DIR=\"$HOME/Glazba\"", "Documents"},
                                           Documents{nullptr, nullptr, "Documents"}));

}  // namespace
