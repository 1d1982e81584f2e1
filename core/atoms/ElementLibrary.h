#ifndef KELVO_ELEMENT_LIBRARY_H
#define KELVO_ELEMENT_LIBRARY_H

#include <map>
#include <string>

/** Scattering-factor tables by element symbol, and their interpolation.
 *  Filled before main runs and only read afterwards: any thread may read. */
class ElementLibrary
{
public:
	ElementLibrary();

	void addElement(std::string symbol, const float *table);
	/** Throws for an element without a table. */
	const float *getElementFactors(std::string symbol) const;
	/** The table interpolated linearly at x (1/Å); 0 outside it. */
	float valueForResolution(float x, const float *table) const;
	const float *getDSpacing() const;
	int numPoints() const;

	static ElementLibrary _library;

private:
	std::map<std::string, const float *> _elements;
};

#endif
