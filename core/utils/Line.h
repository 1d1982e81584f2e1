// One line of text for standard output (or another stream), written whole
// when the Line goes out of scope: workers print from their own threads,
// and a line sent as several << pieces interleaves with another thread's.
//
//     Line() << "Giving up: " << err.what();
//
// Any thread. Every Line goes out under one process-wide lock, as a single
// write followed by a flush.
#ifndef KELVO_UTILS_LINE_H
#define KELVO_UTILS_LINE_H

#include <iostream>
#include <sstream>
#include <string>

class Line
{
public:
	explicit Line(std::ostream &out = std::cout);
	~Line();
	Line(const Line &) = delete;
	Line &operator=(const Line &) = delete;

	template <class T>
	Line &operator<<(const T &value)
	{
		_text << value;
		return *this;
	}

	// For std::flush, std::setprecision-style manipulators taking a stream.
	Line &operator<<(std::ostream &(*manipulator)(std::ostream &));
private:
	std::ostream &_out;
	std::ostringstream _text;
	int _uncaught = 0;
};

// Writes text followed by a newline as one piece, under Line's lock.
void print_line(const std::string &text, std::ostream &out = std::cout);

// Writes text as it is (several lines, or none ended), under Line's lock.
void print_whole(const std::string &text, std::ostream &out = std::cout);

#endif
