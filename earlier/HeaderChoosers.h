// The earlier edition's header choosers, filled from one entity named by
// the opener instead of from a data group and a table. Rows are read from
// the master table. Main thread only.
#ifndef KELVO_EARLIER_HEADERCHOOSERS_H
#define KELVO_EARLIER_HEADERCHOOSERS_H

#include <map>
#include <string>

#include "scenes/ChooseHeader.h"
#include "scenes/ChooseHeaderValue.h"

class Entity;

namespace earlier
{
	// Every key of the entity's instances' rows, counted once per instance.
	std::map<std::string, int> all_metadata_headers(Entity *entity);

	class ChooseHeader : public ::ChooseHeader
	{
	public:
		using ::ChooseHeader::ChooseHeader;

		// Appends the keys of the named entity with their counts; an unknown
		// name leaves the chooser as it is.
		void setEntity(std::string name);

		Entity *entity() const
		{
			return _entity;
		}
	private:
		Entity *_entity = nullptr;
	};

	class ChooseHeaderValue : public ::ChooseHeaderValue
	{
	public:
		using ::ChooseHeaderValue::ChooseHeaderValue;

		// Lists the values of the rule's header over the entity's models'
		// rows, or, when none holds it, over its instances' rows; prints
		// each value found.
		void setEntity(std::string name);

		Entity *entity() const
		{
			return _entity;
		}
	private:
		Entity *_entity = nullptr;
	};
}

#endif
