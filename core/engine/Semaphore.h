#pragma once

#include <string>

// A named counter that takers wait on.
class Semaphore
{
public:
	virtual ~Semaphore() = default;
	virtual void reset() = 0;
	virtual void wait() = 0;
	virtual void signal() = 0;

	std::string name;
};
