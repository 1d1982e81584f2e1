// Objects with metadata for the data-set and rule tests: a molecule reads
// its row (its model's with its own laid over it) from the table given, or
// from its own default table.
#ifndef KELVO_TEST_MOLECULES_H
#define KELVO_TEST_MOLECULES_H

#include "core/data/HasMetadata.h"
#include "core/data/Metadata.h"

#include <string>

struct Molecule : public HasMetadata
{
	Molecule(std::string n, Metadata *table, std::string m = "")
	: name(std::move(n)), model(std::move(m)), defaultTable(table) {}

	KeyValues metadata(Metadata *source) const override
	{
		Metadata *from = source ? source : defaultTable;
		return from ? from->rowForInstance(name, model, "") : KeyValues();
	}

	std::string id() const override { return name; }
	bool displayable() const override { return true; }

	std::string name;
	std::string model;
	Metadata *defaultTable;
};

inline KeyValues molecule_row(const std::string &id, const std::string &key,
                              const std::string &value)
{
	return KeyValues{{"molecule", Value(id)}, {key, Value(value)}};
}

#endif
