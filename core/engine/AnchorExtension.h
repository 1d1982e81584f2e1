#pragma once

#include <cstddef>

class Atom;

// An extension that stands for "the whole connected structure".
constexpr std::size_t WholeStructure = 4294967295UL;

// The anchor atom and depth limit with which a caller asks for an atom
// graph, and optionally the atoms that play the anchor's parent and
// grandparent when the anchor continues an existing structure.
struct AnchorExtension
{
	Atom *atom = nullptr;
	std::size_t extension = WholeStructure;
	Atom *parent = nullptr;
	Atom *grandparent = nullptr;
};
