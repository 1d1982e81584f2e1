// Reads CSV text back with Python's csv module, the reference reader for
// what we write: the cells of every record, as Python sees them. Debian's
// own Python, which the set-up installs: the first python3 on the path may
// be another one, or a shim that runs none.
#ifndef KELVO_TEST_PYTHON_CSV_H
#define KELVO_TEST_PYTHON_CSV_H

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

typedef std::vector<std::vector<std::string>> CsvCells;

#define KELVO_PYTHON "/usr/bin/python3"

inline bool python_csv_available()
{
	return std::system(KELVO_PYTHON " -c 'import csv, json' >/dev/null 2>&1")
	       == 0;
}

inline CsvCells python_csv_cells(const std::string &text)
{
	static int count = 0;
	std::string path = ::testing::TempDir() + "/kelvo_py_" +
	                   std::to_string(getpid()) + "_" +
	                   std::to_string(count++) + ".csv";
	{
		std::ofstream out(path, std::ios::binary);
		out << text;
	}

	std::string command = KELVO_PYTHON " -c 'import csv, json, sys; "
	                      "print(json.dumps(list(csv.reader("
	                      "open(sys.argv[1], newline=\"\", encoding=\"utf-8\")))))' "
	                      + path;
	FILE *pipe = popen(command.c_str(), "r");
	std::string reply;
	char buffer[4096];
	size_t n;
	while (pipe && (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
	{
		reply.append(buffer, n);
	}
	int status = pipe ? pclose(pipe) : -1;
	std::remove(path.c_str());

	if (status != 0)
	{
		ADD_FAILURE() << "python3 could not read the CSV text:\n" << text;
		return {};
	}
	return nlohmann::json::parse(reply).get<CsvCells>();
}

#endif
