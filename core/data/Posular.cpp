/*
 * Turns a position into text, bare for streams and bracketed for tables.
 */
#include "core/data/Posular.h"

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/string_cast.hpp>

#include <ostream>
#include <sstream>

std::string Posular::str() const
{
	std::ostringstream ss;
	ss << x << ", " << y << ", " << z;
	return ss.str();
}

std::ostream &operator<<(std::ostream &ss, const Posular &p)
{
	ss << p.str();
	return ss;
}

std::string ValueKind<Posular>::tableText(const Posular &p)
{
	// The conversion is needed because glm::to_string chooses its format by exact type.
	return "(" + glm::to_string(glm::vec3(p)) + ")";
}
