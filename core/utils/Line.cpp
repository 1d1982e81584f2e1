#include "core/utils/Line.h"

#include <exception>
#include <locale>
#include <mutex>

namespace
{
	std::mutex &output_mutex()
	{
		static std::mutex mutex;
		return mutex;
	}
}

Line::Line(std::ostream &out)
: _out(out), _uncaught(std::uncaught_exceptions())
{
	// Figures read the same whatever locale the program was given.
	_text.imbue(std::locale::classic());
}

Line::~Line()
{
	// A piece that threw while the line was being made leaves no line.
	if (std::uncaught_exceptions() > _uncaught)
	{
		return;
	}
	_text << '\n';
	print_whole(_text.str(), _out);
}

Line &Line::operator<<(std::ostream &(*manipulator)(std::ostream &))
{
	// A line ends once, when it is written; std::endl inside adds nothing.
	if (manipulator == static_cast<std::ostream &(*)(std::ostream &)>
	    (std::endl<char, std::char_traits<char>>))
	{
		return *this;
	}
	manipulator(_text);
	return *this;
}

void print_line(const std::string &text, std::ostream &out)
{
	print_whole(text + "\n", out);
}

void print_whole(const std::string &text, std::ostream &out)
{
	std::lock_guard<std::mutex> lock(output_mutex());
	out.write(text.data(), (std::streamsize)text.size());
	out.flush();
}
