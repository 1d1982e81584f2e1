// Shared by the reader harnesses: the bytes of one input go to a file of
// the given ending in a scratch folder, so that every reader takes them
// through the path a user's file takes. Assets are found from the source
// folder, as they are for the programs run from there.
#ifndef KELVO_FUZZ_COMMON_H
#define KELVO_FUZZ_COMMON_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace fuzz
{
inline const std::string &scratch_dir()
{
	// Kept on the heap so that it outlives the exit handler removing it.
	static const std::string &dir = *new std::string([]()
	{
		const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
		std::string d = std::string(base) + "/kelvo_fuzz_"
		                + std::to_string(getpid());
		std::string cmd = "mkdir -p '" + d + "'";
		if (std::system(cmd.c_str()) != 0)
		{
			std::abort();
		}
		std::atexit([]()
		{
			std::string rm = "rm -rf '" + scratch_dir() + "'";
			if (std::system(rm.c_str()) != 0)
			{
				std::fprintf(stderr, "could not remove %s\n",
				             scratch_dir().c_str());
			}
		});
		return d;
	}());
	return dir;
}

// Writes the input to scratch_dir()/input.<ending> and returns its path.
inline std::string write_input(const uint8_t *data, size_t size,
                               const std::string &ending)
{
	std::string path = scratch_dir() + "/input." + ending;
	FILE *f = std::fopen(path.c_str(), "wb");
	if (f == nullptr)
	{
		std::abort();
	}
	if (size > 0 && std::fwrite(data, 1, size, f) != size)
	{
		std::abort();
	}
	std::fclose(f);
	return path;
}

// Runs from the source folder so that relative asset paths resolve.
inline void enter_source_dir()
{
	if (chdir(KELVO_SOURCE_DIR) != 0)
	{
		std::abort();
	}
}
}

#endif
