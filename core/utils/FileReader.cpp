/*
 * Cuts and cleans strings, takes paths apart, and reads, checks and names files and folders. The
 * cleaning helpers change their argument in place, while the path helpers return a new string and
 * work on the text alone, without touching the disk. Reading and folder making report failure by
 * throwing std::runtime_error. The two name finders build candidates from a counter and return the
 * first one file_exists() does not find.
 */
#include "core/utils/FileReader.h"
#include "core/utils/Line.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace FileReader
{
	std::string outputDir;
}

std::vector<std::string> &split(const std::string &s, char c,
                                std::vector<std::string> &out)
{
	// Empty pieces are kept: "a,,b" gives "a", "" and "b", a trailing separator adds an empty last
	// piece, and an empty string gives one empty piece. The result therefore has one more piece
	// than there are separators.
	size_t start = 0;
	while (true)
	{
		size_t pos = s.find(c, start);
		if (pos == std::string::npos)
		{
			out.push_back(s.substr(start));
			break;
		}
		out.push_back(s.substr(start, pos - start));
		start = pos + 1;
	}
	return out;
}

std::vector<std::string> split(const std::string &s, char c)
{
	std::vector<std::string> out;
	split(s, c, out);
	return out;
}

void trim(std::string &str)
{
	size_t first = str.find_first_not_of(' ');
	// A string of spaces alone has no first character to keep, and npos must not reach substr.
	if (first == std::string::npos)
	{
		str.clear();
		return;
	}
	size_t last = str.find_last_not_of(' ');
	str = str.substr(first, last - first + 1);
}

void to_lower(std::string &str)
{
	for (char &ch : str)
	{
		// tolower is undefined for negative values other than EOF, which a plain char above 127
		// can be, hence the cast.
		ch = (char)tolower((unsigned char)ch);
	}
}

void to_upper(std::string &str)
{
	for (char &ch : str)
	{
		ch = (char)toupper((unsigned char)ch);
	}
}

// Accepts ASCII letters and spaces, so an empty string passes. Read as signed char, bytes above
// 127 are negative and fail both ranges, so accented UTF-8 text is rejected.
bool is_str_alphabetical(const std::string &str)
{
	for (signed char ch : str)
	{
		bool letter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
		if (!letter && ch != ' ')
		{
			return false;
		}
	}
	return true;
}

size_t count_chars(const std::string &str, const char &c)
{
	return std::count(str.begin(), str.end(), c);
}

void remove_quotes(std::string &str)
{
	if (str.empty() || str.front() != '"' || str.back() != '"')
	{
		return;
	}

	// A lone quote is both front and back, so it gets past the test above and becomes an empty
	// string.
	if (str.length() == 1)
	{
		str.clear();
		return;
	}

	str = str.substr(1, str.length() - 2);
}

void defenestrate(std::string &str)
{
	str.erase(std::remove(str.begin(), str.end(), '\r'), str.end());
}

void debom(std::string &str)
{
	// The casts matter where char is signed: 0xEF would be held as a negative number and never
	// match.
	if (str.length() >= 3 && (unsigned char)str[0] == 0xEF &&
	    (unsigned char)str[1] == 0xBB && (unsigned char)str[2] == 0xBF)
	{
		str.erase(0, 3);
	}
}

void escape_filename(std::string &str)
{
	std::string out;
	out.reserve(str.length());
	for (char ch : str)
	{
		if (ch == ' ')
		{
			out += '\\';
		}
		out += ch;
	}
	str = out;
}

std::string f_to_str(double v, int n)
{
	std::ostringstream ss;
	// For 3.14159, n = 2 gives 3.14 and n = -1 gives 3.141590. With n = 0 the stream's default of
	// six significant digits holds, so 1234567 comes out as 1.23457e+06.
	if (n > 0)
	{
		ss << std::fixed << std::setprecision(n);
	}
	else if (n < 0)
	{
		ss << std::fixed;
	}
	ss << v;
	return ss.str();
}

std::ostream *print_cc_diff(std::ostream *out, double x, int width)
{
	// NaN is the one value unequal to itself; it is drawn as an empty bar.
	if (x != x)
	{
		x = 0;
	}

	// Clamp before converting so huge or infinite values stay defined.
	double mag = std::min(std::fabs(10 * x), 1000.);
	int bars = (int)mag;
	if (width > 0 && bars > width)
	{
		bars = width;
	}

	const char mark = (x < 0) ? '+' : '-';
	*out << " " << std::string(bars, mark);
	// Padding goes to 20 columns whatever the width, and is left out when width is 0 or less. With
	// x = -0.35 and width 10, three '+' marks are followed by 17 spaces.
	if (width > 0 && bars < 20)
	{
		*out << std::string(20 - bars, ' ');
	}

	return out;
}

std::string getPath(std::string filename)
{
	size_t slash = filename.rfind('/');
	if (slash == std::string::npos)
	{
		return "";
	}
	return filename.substr(0, slash + 1);
}

std::string getFilename(std::string filename)
{
	size_t slash = filename.rfind('/');
	if (slash == std::string::npos)
	{
		return filename;
	}
	return filename.substr(slash + 1);
}

std::string getBaseFilename(std::string filename)
{
	std::string name = getFilename(filename);
	size_t dot = name.rfind('.');
	// A leading dot belongs to the name, so ".profile" is returned whole, while "a.tar.gz" loses
	// just its last part and gives "a.tar".
	if (dot == std::string::npos || dot == 0)
	{
		return name;
	}
	return name.substr(0, dot);
}

std::string getBaseFilenameWithPath(std::string filename)
{
	size_t dot = filename.rfind('.');
	if (dot == std::string::npos || dot == 0)
	{
		return filename;
	}
	return filename.substr(0, dot);
}

std::string getExtension(std::string filename)
{
	// The folder is cut off first so that a dot in a folder name is not taken for the start of an
	// extension.
	std::string name = getFilename(filename);
	size_t dot = name.rfind('.');
	if (dot == std::string::npos)
	{
		return "";
	}
	return name.substr(dot + 1);
}

bool file_exists(const std::string &name)
{
	struct stat buffer;
	return (stat(name.c_str(), &buffer) == 0);
}

bool is_directory(const std::string &name)
{
	struct stat buffer;
	if (stat(name.c_str(), &buffer) != 0)
	{
		return false;
	}
	return (buffer.st_mode & S_IFDIR);
}

std::string get_file_contents(std::string filename)
{
	const std::string complaint = "Could not get file contents for file "
	+ filename;

	std::ifstream in(filename, std::ios::in | std::ios::binary);
	// A folder opens as a stream on some systems but cannot be read.
	if (!in || is_directory(filename))
	{
		Line() << complaint;
		throw std::runtime_error(complaint);
	}

	// The size comes from seeking to the end; binary mode keeps that number equal to the bytes
	// read, which the gcount check below depends on. An empty file passes with size 0 and returns
	// an empty string.
	in.seekg(0, std::ios::end);
	std::streamoff size = in.tellg();
	if (size < 0)
	{
		Line() << complaint;
		throw std::runtime_error(complaint);
	}

	std::string contents;
	contents.resize((size_t)size);
	in.seekg(0, std::ios::beg);
	in.read(&contents[0], size);

	if (in.gcount() != size)
	{
		Line() << complaint;
		throw std::runtime_error(complaint);
	}

	return contents;
}

void check_path_and_make(std::string &path)
{
	if (path.empty())
	{
		return;
	}

	// Removed before the slashes are counted, so "a/b/" counts as one level down. The caller's
	// string is changed and comes back without the slash. A path of "/" becomes empty here, which
	// is why path[0] is guarded below.
	if (path.back() == '/')
	{
		path.pop_back();
	}

	if (count_chars(path, '/') >= 2)
	{
		throw std::runtime_error("Please no more than one subdirectory down.\n"
		                         "I cannot cope with such complexities.");
	}

	if (path.find('.') != std::string::npos)
	{
		throw std::runtime_error("If you are going to add a path, please "
		                         "don't \nuse full stops (periods), it is "
		                         "dangerous for your filesystem.");
	}

	if (!path.empty() && path[0] == '/')
	{
		throw std::runtime_error("If you are going to add a path, please "
		                         "don't \nstart with a forwardslash. I don't "
		                         "want to be \nresponsible for ruining your "
		                         "filesystem.");
	}

	if (file_exists(path) && !is_directory(path))
	{
		throw std::runtime_error("This path already exists as a file and "
		                         "I refuse\nto overwrite it. Please choose "
		                         "another name.");
	}

	// The caller goes on to write into this folder, so a folder that could
	// not be made is reported rather than passed over.
	DIR *dir = opendir(path.c_str());
	if (dir)
	{
		closedir(dir);
		return;
	}

	// Saved at once, since later library calls may overwrite errno. ENOENT alone leads on to
	// creating the folder; other errors, such as denied access, are thrown.
	int err = errno;
	if (err != ENOENT)
	{
		throw std::runtime_error("Could not open folder " + path + ": "
		                         + strerror(err));
	}

	// Makes a single level: for "a/b" the folder "a" must already exist, or this throws.
	if (mkdir(path.c_str(), 0775) != 0)
	{
		err = errno;
		throw std::runtime_error("Could not create folder " + path + ": "
		                         + strerror(err));
	}
}

std::string findNextFilename(std::string path)
{
	// getPath keeps its trailing '/', so a bare name stays in the working
	// folder instead of landing in the root.
	const std::string dir = getPath(path);
	const std::string file = getFilename(path);

	for (size_t i = 0; ; i++)
	{
		// "out/a.txt" is tried as "out/0_a.txt", then "out/1_a.txt". The name is tested but not
		// created, so a second call before the file is written returns the same one.
		std::string candidate = dir + std::to_string(i) + "_" + file;
		if (!file_exists(candidate))
		{
			return candidate;
		}
	}
}

std::string findNewFolder(std::string prefix)
{
	for (size_t n = 1; ; n++)
	{
		std::string candidate = prefix + std::to_string(n);
		if (!file_exists(candidate))
		{
			return candidate;
		}
	}
}
