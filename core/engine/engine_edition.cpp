/*
 * Holds one hooks object, built on first call and shared by every caller.
 */
#include "core/engine/engine_edition.h"

EngineEditionHooks &engine_edition_hooks()
{
	static EngineEditionHooks hooks;
	return hooks;
}
