// The polyline of one line-series rule through the points of a cloud, in
// the ascending order of the molecules' numbers under the rule's key (read
// from the rule's own table), with labels at its lowest and highest
// molecules as the rule's label flags ask. Molecules without a number are
// left out; fewer than two draw nothing. A temporary object of the
// Kelvo-space scene, made again whenever it applies its rules. Main thread
// only.
#ifndef KELVO_SCENES_KSPACE_LINESERIES_H
#define KELVO_SCENES_KSPACE_LINESERIES_H

#include <vector>

#include "toolkit/SimplePolygon.h"

class ClusterView;
class FloatingText;
class ObjectData;
class Rule;

class LineSeries : public SimplePolygon
{
public:
	struct OrderedIndex
	{
		int molecule;
		float value;

		bool operator<(const OrderedIndex &other) const
		{
			return value < other.value;
		}
	};

	LineSeries(ClusterView *cloud, const Rule &rule);

	void setup();
	void addLabel(int molecule);
	void addLabels();

	// The molecules joined, in their order along the line.
	const std::vector<OrderedIndex> &order() const
	{
		return _order;
	}

	const std::vector<FloatingText *> &labels() const
	{
		return _labels;
	}
private:
	const Rule &_rule;
	ObjectData *_data = nullptr;
	std::vector<int> _pointOf;
	std::vector<OrderedIndex> _order;
	std::vector<FloatingText *> _labels;
};

#endif
