#pragma once

class Instance;
class PlausibleRoute;

// Turns a choice of two instances of one entity into a new route whose
// destination is, per residue torsion, the end's refined angle minus the
// start's.
struct NewPath
{
	NewPath(Instance *start, Instance *end) : start(start), end(end) {}

	/** A new route, owned by the caller. Throws when either instance has
	 *  no refined torsions to start from. */
	PlausibleRoute *operator()();

	Instance *start = nullptr;
	Instance *end = nullptr;
};
