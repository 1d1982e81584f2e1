/*
 * Makes one AnisoMap per thread from the given map, gives each the same B values and lends them
 * through a pool that returns null when empty.
 */
#include "maps/ImplicitBHandler.h"
#include "maps/AnisoMap.h"
#include "maps/AtomMap.h"

ImplicitBHandler::ImplicitBHandler(int threads, const AtomMap *map,
                                   const std::vector<float> &bs)
: _map(map), _bs(bs), _threads(threads)
{
}

ImplicitBHandler::~ImplicitBHandler()
{
	_pool.clearQueue();
	for (AnisoMap *m : _maps)
	{
		delete m;
	}
}

void ImplicitBHandler::setup()
{
	// With zero threads a null map is accepted, since nothing dereferences it.
	if (_threads > 0 && _map == nullptr)
	{
		throw std::runtime_error("No calculated map given for anisotropic B maps");
	}
	for (int i = 0; i < _threads; i++)
	{
		AnisoMap *m = new AnisoMap(static_cast<const OriginGrid<float[2]> &>(*_map));
		// Stored before setBs, so the destructor frees it even if that throws.
		_maps.push_back(m);
		m->setBs(_bs);
		returnAnisoMap(m);
	}
}

AnisoMap *ImplicitBHandler::acquireAnisoMapIfAvailable()
{
	AnisoMap *m = nullptr;
	_pool.acquireObjectIfAvailable(m);
	return m;
}

void ImplicitBHandler::returnAnisoMap(AnisoMap *m)
{
	_pool.pushObject(m);
}
