#include "refinement/RefineInfo.h"


namespace Refine
{
void Info::bind_parameters(const std::vector<float> &all)
{
	size_t pos = 0;
	for (Binding &b : bindings)
	{
		std::vector<float> slice;
		for (int i = 0; i < b.count && pos < all.size(); i++, pos++)
		{
			slice.push_back(all[pos]);
		}
		Builder builder = b.builder;
		b.job = [builder, slice](StructureModification::Resources &r, Task<Result, void *> *result)
		{
			return builder(r, result, slice);
		};
	}
}

WarpMotions *warp_from_file(Instance *instance, const std::string &filename)
{
	// Warp files hold coefficients this library does not read yet: every
	// warp starts as one that has learnt nothing.
	return new WarpMotions();
}
}
