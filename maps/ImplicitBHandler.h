// A pool of anisotropic maps, one per worker thread, all on the grid of
// the job maps, lent out without waiting. Set up on one thread before any
// job; owns its maps.
#ifndef KELVO_MAPS_IMPLICITBHANDLER_H
#define KELVO_MAPS_IMPLICITBHANDLER_H

#include "core/engine/Handler.h"

#include <vector>

class AnisoMap;
class AtomMap;

class ImplicitBHandler
{
public:
	ImplicitBHandler(int threads, const AtomMap *map, const std::vector<float> &bs);
	~ImplicitBHandler();
	ImplicitBHandler(const ImplicitBHandler &) = delete;
	ImplicitBHandler &operator=(const ImplicitBHandler &) = delete;

	void setup();
	AnisoMap *acquireAnisoMapIfAvailable();
	void returnAnisoMap(AnisoMap *m);

	size_t mapCount() const { return _maps.size(); }

private:
	const AtomMap *_map = nullptr;
	Handler::Pool<AnisoMap *> _pool;
	std::vector<float> _bs;
	int _threads = 0;
	std::vector<AnisoMap *> _maps;
};

#endif
