#ifndef KELVO_TEST_COLUMN_H
#define KELVO_TEST_COLUMN_H

// A header kind with nothing to resolve: a column known by its name.

#include <string>

struct Column
{
	std::string name;

	Column() = default;
	Column(const char *n) : name(n) {}
	Column(std::string n) : name(std::move(n)) {}

	std::string desc() const { return name; }
	bool operator==(const Column &other) const { return name == other.name; }
};

#endif
