// Small string, path and file-system helpers shared by every subsystem.
// Stateless free functions; safe to call from any thread on separate data.
#ifndef KELVO_CORE_UTILS_FILEREADER_H
#define KELVO_CORE_UTILS_FILEREADER_H

#include <ostream>
#include <string>
#include <vector>

namespace FileReader
{
	// Process-wide output folder; empty at start. Nothing in this module
	// reads or writes it.
	extern std::string outputDir;
}

// Appends the pieces of s between occurrences of c to out (not cleared).
std::vector<std::string> &split(const std::string &s, char c,
                                std::vector<std::string> &out);
std::vector<std::string> split(const std::string &s, char c);

// Removes leading and trailing spaces (0x20) only.
void trim(std::string &str);
void to_lower(std::string &str);
void to_upper(std::string &str);
bool is_str_alphabetical(const std::string &str);
size_t count_chars(const std::string &str, const char &c);

// Removes a double quote at each end when both ends carry one.
void remove_quotes(std::string &str);
// Removes every carriage return.
void defenestrate(std::string &str);
// Removes a leading UTF-8 byte-order mark.
void debom(std::string &str);
// Puts a backslash before every space. Only spaces are escaped, so the
// result is for display and matching; never build a shell command from it.
void escape_filename(std::string &str);

// n > 0: fixed with n decimals; n < 0: fixed with 6; n == 0: general.
std::string f_to_str(double v, int n);
// Writes a bar of |10x| marks ("+" for negative x, "-" otherwise).
std::ostream *print_cc_diff(std::ostream *out, double x, int width);

std::string getPath(std::string filename);
std::string getFilename(std::string filename);
std::string getBaseFilename(std::string filename);
std::string getBaseFilenameWithPath(std::string filename);
std::string getExtension(std::string filename);

bool file_exists(const std::string &name);
bool is_directory(const std::string &name);
std::string get_file_contents(std::string filename);

// Checks a user-typed relative folder name and creates the folder.
void check_path_and_make(std::string &path);
// First "<dir>/<i>_<name>" that does not exist yet.
std::string findNextFilename(std::string path);
// First "<prefix><n>" (n from 1) that does not exist yet.
std::string findNewFolder(std::string prefix);

#endif
