#include "core/files/atomic_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

static std::runtime_error write_error(const std::string &path, int err)
{
	return std::runtime_error("Could not write " + path + ": "
	                          + strerror(err));
}

void write_file_atomically(const std::string &path, const std::string &text)
{
	std::string tmp = path + ".tmp." + std::to_string(getpid());
	int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (fd < 0)
	{
		throw write_error(path, errno);
	}

	const char *p = text.data();
	size_t left = text.size();
	while (left > 0)
	{
		ssize_t n = write(fd, p, left);
		if (n < 0 && errno == EINTR)
		{
			continue;
		}
		if (n <= 0)
		{
			int err = (n < 0) ? errno : EIO;
			close(fd);
			unlink(tmp.c_str());
			throw write_error(path, err);
		}
		p += n;
		left -= n;
	}

	// Flushed before the rename, so a crash cannot leave the new name
	// pointing at text the disk never received.
	int synced = fsync(fd);
	int err = errno;
	if (close(fd) != 0 && synced == 0)
	{
		synced = -1;
		err = errno;
	}
	if (synced != 0)
	{
		unlink(tmp.c_str());
		throw write_error(path, err);
	}
	if (rename(tmp.c_str(), path.c_str()) != 0)
	{
		err = errno;
		unlink(tmp.c_str());
		throw write_error(path, err);
	}
}
