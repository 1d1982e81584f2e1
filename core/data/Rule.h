// A display rule ties the look of the molecules of a Kelvo-space view to
// one metadata key: a line series joins them in the order of the key's
// values, a change-icon rule gives those that hold the key (or one value
// of it) another point shape, a vary-colour rule colours each by where its
// number lies between min and max. Plain value: copies share the metadata
// table they read, which they do not own.
#ifndef KELVO_DATA_RULE_H
#define KELVO_DATA_RULE_H

#include <string>
#include <vector>

class HasMetadata;
class Metadata;
class ObjectData;

class Rule
{
public:
	enum Type : int
	{
		LineSeries = 0,
		ChangeIcon = 1,
		VaryColour = 2,
	};

	explicit Rule(Type t) : type(t) {}

	/** "Line series on ", "Change icon if " or "Vary colour on " and the
	 *  exact description. */
	std::string desc() const;
	/** The header; for a vary-colour rule also " from min to max" with
	 *  one decimal; for a change-icon rule on one value " = value". */
	std::string exactDesc() const;

	/** Keeps the values and sets min and max to the smallest and largest
	 *  of them, NaN skipped; an empty list leaves min above max. */
	void setVals(const std::vector<float> &values);

	/** Whether the object's row (read from `metadata`) holds the header,
	 *  and, for a change icon on one value, that value. */
	bool appliesToObject(const HasMetadata *object) const;

	/** Per object of the data set, (number - min) / (max - min) of its
	 *  value under the header; NaN where it has no number. When min
	 *  equals max every number lies in the middle of the scale, 0.5. */
	std::vector<float> valuesForObjects(const ObjectData &data) const;

	/** The table the rule reads objects' rows from: `metadata`, or null
	 *  (each object's default table) in the earlier edition, whose rules
	 *  have no table of their own. */
	Metadata *source() const;

	Type type;
	int scheme = 0;        // colour gradient of a vary-colour rule, 0 to 3
	int label = 0;         // line series: 0 none, 1 start, 2 end, 3 both
	float min = 4.0f;
	float max = 6.8f;
	bool assigned = true;  // change icon: any value qualifies
	std::vector<float> vals;
	std::string header;
	std::string headervalue;
	Metadata *metadata = nullptr;  // null: each object's default table
	int point_type = 1;
};

/** Equal on every member (vals with NaN equal to NaN, the same metadata
 *  table). */
bool operator==(const Rule &a, const Rule &b);
inline bool operator!=(const Rule &a, const Rule &b) { return !(a == b); }

#endif
