#include "maps/ElementSegment.h"
#include "core/atoms/ElementLibrary.h"

void ElementSegment::setElement(std::string symbol)
{
	_element = symbol;
	const ElementLibrary &lib = ElementLibrary::_library;
	const float *table = lib.getElementFactors(symbol);

	for (int z = 0; z < _nz; z++)
	{
		for (int y = 0; y < _ny; y++)
		{
			for (int x = 0; x < _nx; x++)
			{
				int h = x - _nx / 2;
				int k = y - _ny / 2;
				int l = z - _nz / 2;
				float r = resolution(h, k, l);
				element(h, k, l).scale = lib.valueForResolution(1.f / r, table);
			}
		}
	}
}
