/*
 * Maps lower-cased element symbols to scattering-factor tables and interpolates them over the
 * shared grid dScatter. Tables are held by pointer and not copied, so one given to addElement must
 * outlive the library, and it needs numScatter entries because it is indexed in step with the
 * grid.
 */
#include "core/atoms/ElementLibrary.h"
#include "core/atoms/ScatterFactors.h"
#include "core/utils/FileReader.h"

#include <stdexcept>

using namespace ScatterFactors;

ElementLibrary ElementLibrary::_library;

ElementLibrary::ElementLibrary()
{
	addElement("h", hScatter);
	addElement("c", cScatter);
	addElement("n", nScatter);
	addElement("o", oScatter);
	addElement("s", sScatter);
	addElement("p", pScatter);
	addElement("f", fScatter);
	addElement("na", naScatter);
	addElement("mg", mgScatter);
	addElement("cl", clScatter);
	addElement("ca", caScatter);
	addElement("zn", znScatter);
	addElement("mn", mnScatter);
}

void ElementLibrary::addElement(std::string symbol, const float *table)
{
	to_lower(symbol);
	_elements[symbol] = table;
}

const float *ElementLibrary::getElementFactors(std::string symbol) const
{
	to_lower(symbol);
	auto it = _elements.find(symbol);
	if (it == _elements.end())
	{
		throw std::runtime_error("Element " + symbol +
		                         " not in scattering factor dictionary");
	}
	return it->second;
}

float ElementLibrary::valueForResolution(float x, const float *table) const
{
	for (int k = 0; k < numScatter - 1; k++)
	{
		// Each interval includes its start but not its end, so the last grid point itself gives 0.
		// With x a quarter of the way along, table values 8 and 4 give 7.
		if (dScatter[k] <= x && x < dScatter[k + 1])
		{
			float frac = (x - dScatter[k]) / (dScatter[k + 1] - dScatter[k]);
			return table[k] + frac * (table[k + 1] - table[k]);
		}
	}
	return 0;
}

const float *ElementLibrary::getDSpacing() const
{
	return dScatter;
}

int ElementLibrary::numPoints() const
{
	return numScatter;
}
