// Small files written for one test, and the real structures in tests/data.
#ifndef KELVO_TESTS_FILES_FIXTURES_H
#define KELVO_TESTS_FILES_FIXTURES_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

inline std::string fixture_dir()
{
	std::filesystem::path dir = std::filesystem::temp_directory_path()
	                            / ("kelvo_files_" + std::to_string(::getpid()));
	std::filesystem::create_directories(dir);
	return dir.string();
}

inline std::string write_fixture(const std::string &name,
                                 const std::string &content)
{
	std::string path = fixture_dir() + "/" + name;
	std::ofstream out(path, std::ios::binary);
	out << content;
	return path;
}

inline std::string data_file(const std::string &name)
{
	return std::string(KELVO_TEST_DATA_DIR) + "/" + name;
}

// Runs the call and returns the message of the runtime error it throws, or
// "no error".
template <class F>
std::string error_of(F call)
{
	try
	{
		call();
	}
	catch (const std::runtime_error &err)
	{
		return err.what();
	}

	return "no error";
}

#endif
