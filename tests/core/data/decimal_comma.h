// Puts the process in a locale that writes decimal commas (the C and the
// C++ global locale both) while the guard lives. When none is installed it
// builds de_DE with localedef under the test's temporary folder; active()
// is false when that fails too, and the test skips.
#ifndef KELVO_TEST_DECIMAL_COMMA_H
#define KELVO_TEST_DECIMAL_COMMA_H

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <string>

class DecimalComma
{
public:
	DecimalComma()
	{
		_active = tryAll();
		if (!_active && buildLocale())
		{
			_active = tryAll();
		}
	}

	~DecimalComma()
	{
		std::setlocale(LC_ALL, "C");
		std::locale::global(std::locale::classic());
	}

	bool active() const { return _active; }

private:
	static bool tryOne(const char *name)
	{
		if (!std::setlocale(LC_ALL, name))
		{
			return false;
		}
		if (std::strcmp(std::localeconv()->decimal_point, ",") != 0)
		{
			std::setlocale(LC_ALL, "C");
			return false;
		}
		try
		{
			std::locale::global(std::locale(name));
		}
		catch (const std::runtime_error &)
		{
			std::setlocale(LC_ALL, "C");
			return false;
		}
		// std::locale::global sets the C locale too; keep the name's.
		std::setlocale(LC_ALL, name);
		return true;
	}

	static bool tryAll()
	{
		for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8",
		                         "nl_NL.UTF-8", "de_DE"})
		{
			if (tryOne(name))
			{
				return true;
			}
		}
		return false;
	}

	// Once per process.
	static bool buildLocale()
	{
		static bool built = []()
		{
			std::string dir = ::testing::TempDir() + "/kelvo_locales";
			std::string command = "mkdir -p " + dir
			                      + " && localedef -i de_DE -f UTF-8 " + dir
			                      + "/de_DE.UTF-8 >/dev/null 2>&1";
			// localedef may warn and still build it; the retry tells.
			if (std::system(command.c_str()) == -1)
			{
				return false;
			}
			setenv("LOCPATH", dir.c_str(), 1);
			return true;
		}();
		return built;
	}

	bool _active = false;
};

#endif
