#include "core/files/atomic_write.h"

#include <fcntl.h>
#include <glob.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

static std::runtime_error write_error(const std::string &path, int err)
{
	return std::runtime_error("Could not write " + path + ": "
	                          + strerror(err));
}

static std::string folder_of(const std::string &path)
{
	size_t slash = path.rfind('/');
	if (slash == std::string::npos)
	{
		return ".";
	}
	return slash == 0 ? "/" : path.substr(0, slash);
}

std::string write_target(const std::string &path)
{
	std::string target = path;
	// A loop of links ends here as the system's own open would.
	for (int hops = 0; hops < 40; hops++)
	{
		struct stat st;
		if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
		{
			return target;
		}
		std::string link(st.st_size > 0 ? st.st_size + 1 : 4096, '\0');
		ssize_t n = readlink(target.c_str(), &link[0], link.size());
		if (n < 0)
		{
			return target;
		}
		link.resize(n);
		size_t slash = target.rfind('/');
		if (!link.empty() && link[0] != '/' && slash != std::string::npos)
		{
			link = target.substr(0, slash + 1) + link;
		}
		target = link;
	}
	return target;
}

bool is_write_temporary(const std::string &name)
{
	size_t at = name.rfind(".tmp.");
	if (at == std::string::npos || at + 5 >= name.size())
	{
		return false;
	}
	for (size_t i = at + 5; i < name.size(); i++)
	{
		if (name[i] < '0' || name[i] > '9')
		{
			return false;
		}
	}
	return true;
}

int remove_stale_temporaries(const std::string &path)
{
	std::string target = write_target(path);
	std::string prefix = target + ".tmp.";
	std::string pattern;
	for (char c : prefix)
	{
		// The name is matched as it stands, not as a pattern.
		if (c == '*' || c == '?' || c == '[' || c == '\\')
		{
			pattern += '\\';
		}
		pattern += c;
	}
	pattern += "*";

	glob_t found;
	memset(&found, 0, sizeof(found));
	int removed = 0;
	if (glob(pattern.c_str(), GLOB_NOSORT, nullptr, &found) == 0)
	{
		for (size_t i = 0; i < found.gl_pathc; i++)
		{
			std::string name = found.gl_pathv[i];
			if (!is_write_temporary(name))
			{
				continue;
			}
			long pid = atol(name.c_str() + prefix.size());
			bool running = pid > 0 && (pid == (long)getpid() ||
			                           kill((pid_t)pid, 0) == 0 ||
			                           errno != ESRCH);
			// Our own name is reused by this write; another running
			// process may be writing its own.
			if (pid == (long)getpid() || !running)
			{
				if (unlink(name.c_str()) == 0)
				{
					removed++;
				}
			}
		}
	}
	globfree(&found);
	return removed;
}

static void write_all(int fd, const std::string &text, const std::string &path,
                      const std::string &tmp)
{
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
}

// The old file stays as <target>.bak: a second name for it made before the
// new text takes its place, so the target itself is never missing.
static void keep_backup(const std::string &target, const std::string &path)
{
	std::string bak = target + ".bak";
	std::string bakTmp = bak + ".tmp." + std::to_string(getpid());
	unlink(bakTmp.c_str());
	if (link(target.c_str(), bakTmp.c_str()) != 0)
	{
		// A file system without hard links: a copy instead.
		FILE *in = fopen(target.c_str(), "rb");
		if (in == nullptr)
		{
			throw std::runtime_error("Could not keep the old " + path
			                         + " as " + bak + ": " + strerror(errno));
		}
		std::string old;
		char buf[65536];
		size_t n;
		while ((n = fread(buf, 1, sizeof(buf), in)) > 0)
		{
			old.append(buf, n);
		}
		bool failed = ferror(in);
		fclose(in);
		if (failed)
		{
			throw std::runtime_error("Could not keep the old " + path
			                         + " as " + bak);
		}
		write_file_atomically(bak, old, false);
		return;
	}
	if (rename(bakTmp.c_str(), bak.c_str()) != 0)
	{
		int err = errno;
		unlink(bakTmp.c_str());
		throw std::runtime_error("Could not keep the old " + path + " as "
		                         + bak + ": " + strerror(err));
	}
}

void write_file_atomically(const std::string &path, const std::string &text,
                           bool keepBackup)
{
	std::string target = write_target(path);
	struct stat old;
	bool replacing = stat(target.c_str(), &old) == 0;
	if (replacing && !S_ISREG(old.st_mode))
	{
		throw std::runtime_error("Could not write " + path + ": it is not "
		                         "a plain file");
	}

	std::string tmp = target + ".tmp." + std::to_string(getpid());
	int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
	if (fd < 0)
	{
		throw write_error(path, errno);
	}
	if (replacing)
	{
		// The new file is what the old one was to its users and readers.
		if (fchown(fd, old.st_uid, old.st_gid) != 0)
		{
			// Only the owner's group may be given away; keep what we have.
		}
		(void)fchmod(fd, old.st_mode & 07777);
	}
	write_all(fd, text, path, tmp);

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
	if (replacing && keepBackup)
	{
		try
		{
			keep_backup(target, path);
		}
		catch (...)
		{
			unlink(tmp.c_str());
			throw;
		}
	}
	if (rename(tmp.c_str(), target.c_str()) != 0)
	{
		err = errno;
		unlink(tmp.c_str());
		throw write_error(path, err);
	}
	// The rename itself reaches the disk with its folder.
	int dir = open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (dir >= 0)
	{
		fsync(dir);
		close(dir);
	}
}
