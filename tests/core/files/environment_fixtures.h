// A fresh environment in a working folder of its own, with copies of the
// deposits a test names, and entities made from SEQRES records.
#ifndef KELVO_TESTS_ENVIRONMENT_FIXTURES_H
#define KELVO_TESTS_ENVIRONMENT_FIXTURES_H

#include "core/atoms/GeometryTable.h"
#include "core/entities/EntityManager.h"
#include "core/entities/Model.h"
#include "core/entities/PolymerEntity.h"
#include "core/entities/ModelManager.h"
#include "core/entities/Residue.h"
#include "core/entities/Sequence.h"
#include "core/files/Environment.h"
#include "core/files/FileManager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

inline std::string deposit_file(const std::string &name)
{
	return std::string(KELVO_SOURCE_DIR) + "/tests/data/" + name;
}

inline std::string read_text(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

inline void write_text(const std::string &path, const std::string &text)
{
	std::ofstream out(path, std::ios::binary);
	out << text;
}

// One-letter master sequence of the chains' SEQRES records, in order.
inline std::string seqres_letters(const std::string &pdb,
                                  const std::string &chains)
{
	std::string letters;
	for (char c : chains)
	{
		std::istringstream in(read_text(deposit_file(pdb)));
		std::string line;
		while (std::getline(in, line))
		{
			if (line.compare(0, 6, "SEQRES") != 0 || line.size() < 20 ||
			    line[11] != c)
			{
				continue;
			}
			std::istringstream codes(line.substr(19));
			std::string code;
			while (codes >> code)
			{
				char l = tabulated_letter(code);
				letters += (l == ' ') ? 'X' : l;
			}
		}
	}
	return letters;
}

// Text written by several threads at once: no put area, so every character
// reaches the locked calls.
class LockedText : public std::streambuf
{
public:
	std::string str() const
	{
		std::lock_guard<std::mutex> lock(_mutex);
		return _text;
	}

protected:
	int overflow(int c) override
	{
		if (c != traits_type::eof())
		{
			std::lock_guard<std::mutex> lock(_mutex);
			_text.push_back((char)c);
		}
		return traits_type::not_eof(c);
	}

	std::streamsize xsputn(const char *s, std::streamsize n) override
	{
		std::lock_guard<std::mutex> lock(_mutex);
		_text.append(s, (size_t)n);
		return n;
	}

private:
	mutable std::mutex _mutex;
	std::string _text;
};

// Captures standard output while it lives, workers' output included.
struct Captured
{
	LockedText text;
	std::streambuf *old;
	Captured() : old(std::cout.rdbuf(&text)) {}
	~Captured() { std::cout.rdbuf(old); }
	std::string str() const { return text.str(); }
	bool has(const std::string &s) const { return str().find(s) != std::string::npos; }
};

struct Project
{
	std::string path;
	std::string previous;

	explicit Project(const std::string &name)
	{
		GeometryTable::getAllGeometry();
		char buf[4096];
		previous = getcwd(buf, sizeof(buf)) ? buf : ".";
		path = ::testing::TempDir() + "/kelvo_env_" + name + "_" +
		       std::to_string(getpid());
		std::string cmd = "rm -rf '" + path + "' && mkdir -p '" + path + "'";
		EXPECT_EQ(system(cmd.c_str()), 0);
		EXPECT_EQ(chdir(path.c_str()), 0);
		env().clear();
	}
	~Project()
	{
		env().clear();
		EXPECT_EQ(chdir(previous.c_str()), 0);
		std::string cmd = "rm -rf '" + path + "'";
		EXPECT_EQ(system(cmd.c_str()), 0);
	}

	static Environment &env() { return Environment::environment(); }
	static ModelManager &models() { return *env().modelManager(); }
	static FileManager &files() { return *env().fileManager(); }

	// Copies a deposit into the folder (under another name when given) and
	// lists it.
	std::string add(const std::string &deposit, std::string as = "")
	{
		if (as.empty())
		{
			as = deposit;
		}
		write_text(as, read_text(deposit_file(deposit)));
		EXPECT_TRUE(files().acceptFile(as));
		return as;
	}

	PolymerEntity *entity(const std::string &name, const std::string &letters)
	{
		PolymerEntity e;
		e.setName(name);
		Sequence master(letters);
		e.setSequence(&master);
		return env().entityManager()->insertIfUnique(e);
	}
};

#endif
