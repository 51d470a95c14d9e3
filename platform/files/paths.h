// DOS paths on the host: the drive table maps each drive letter to a host folder, backslashes
// separate names, code page 852 names are stored as UTF-8, and a name that does not exist exactly
// is matched without regard to case. No path leads above the folder of its drive.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct Disks;

// A DOS path taken apart. Without a drive letter a path starts at the current folder, which is the
// root of the current drive C; "." and ".." are applied at once, and ".." stops at the root.
struct DosPath {
    char drive = 0;                  // 'A' to 'Z' as given; 0 for the current drive
    std::vector<std::string> names;  // code page 852
    bool validDrive = true;          // false for "1:x", ":x" and the like
    bool trailingSeparator = false;  // "c:\tekst\" names a folder
};
DosPath parseDosPath(std::string_view text);
// The DOS form of the path as DOS shows it: "C:\TEKST\BROJEVI.TXT".
std::string dosDisplay(const DosPath& path);

// The host folder behind a drive letter: the drive table (which holds the `drive.X` settings),
// else the current folder. 0 is the current drive.
std::filesystem::path driveFolder(const Disks& disks, char drive);

// Where a DOS path is on the host.
struct HostPath {
    std::filesystem::path path;
    bool folderExists = false;  // the folder that holds the last name exists
};
// Each name is taken exactly when it exists, else the first entry (in name order) that matches it
// without regard to case, else as given (so that a new file gets the name the program gave).
HostPath locate(const Disks& disks, const DosPath& path);
// The host entry in `folder` for a code page 852 name, by the rule above.
std::filesystem::path matchName(const std::filesystem::path& folder, std::string_view cp852Name);

// The suite's shared files: share/suite beside the folder of the running executable, so that
// P/bin/suite finds P/share/suite wherever the prefix P is; empty when the executable is unknown.
std::filesystem::path suiteSharedFolder();

// The folder the user's user-dirs.dirs ($XDG_CONFIG_HOME, else `home`/.config) names for `key`
// (XDG_PICTURES_DIR, XDG_DOCUMENTS_DIR, ...), "$HOME" replaced by `home`; empty when it names none
// or a relative one.
std::filesystem::path userDirsFolder(std::string_view key, const std::string& home);

// One of the user's folders: `key` (XDG_DOCUMENTS_DIR, XDG_PICTURES_DIR) from the environment when it
// is absolute, else from user-dirs.dirs, else `fallback` in the home folder (which need not exist
// yet). Throws std::runtime_error when there is no home folder to find it in.
std::filesystem::path userFolder(std::string_view key, std::string_view fallback);

// Why a host file given by a person ("the script", "the settings file") cannot be read as one: "the
// script s.txt does not exist", "... is a folder", "... is not a regular file (a pipe or a device)";
// empty when it is a regular file.
std::string notAFileMessage(std::string_view what, const std::filesystem::path& file);

// Case-insensitive comparison of UTF-8 names, letters with diacritics included (š and Š).
bool sameNameIgnoringCase(std::string_view utf8A, std::string_view utf8B);
// Code page 852 text in upper case, as DOS shows file names (č becomes Č).
std::string upperCp852(std::string_view text);
// A host name (UTF-8) as code page 852; a character the code page lacks becomes '?'.
std::string hostNameToCp852(const std::filesystem::path& name);

// The run-time error message for a failed host file operation: "File not found: NAME",
// "Path not found: NAME", "Path/File access error: NAME", "Disk full: NAME", "Device I/O error: NAME".
// `name` is the DOS name as the program gave it, code page 852.
std::string fileErrorMessage(int error, std::string_view name);
