#ifndef KELVO_TESTS_PROGRAM_OUTPUT_H
#define KELVO_TESTS_PROGRAM_OUTPUT_H

// What a shell command prints, and what a file holds, for the tests that
// run the programs themselves.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

inline std::string capture(const std::string &command)
{
	std::string out;
	FILE *pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
	{
		return out;
	}
	char buffer[512];
	while (fgets(buffer, sizeof(buffer), pipe))
	{
		out += buffer;
	}
	pclose(pipe);
	return out;
}

inline std::string slurp(const std::string &path)
{
	std::ifstream f(path);
	return std::string(std::istreambuf_iterator<char>(f),
	                   std::istreambuf_iterator<char>());
}

#endif
