/*
 * Draws a line through a cloud's points in increasing order of one rule's value, with optional
 * labels at its ends. The constructor copies the points as vertices and maps each molecule's index
 * to its point; setup then sorts the molecules that have a usable value and joins neighbours
 * through vertex indices, leaving the vertices in the cloud's order.
 */
#include "scenes/kspace/LineSeries.h"

#include <algorithm>
#include <cmath>

#include <GL/glew.h>

#include "core/data/HasMetadata.h"
#include "core/data/ObjectData.h"
#include "core/data/Rule.h"
#include "scenes/kspace/ClusterView.h"
#include "toolkit/FloatingText.h"

LineSeries::LineSeries(ClusterView *cloud, const Rule &rule)
: _rule(rule), _data(cloud->data())
{
	setName("Line series");
	setUsesProjection(true);
	setRenderType(GL_LINES);
	setVertexShaderFile("assets/shaders/with_matrix.vsh");
	setFragmentShaderFile("assets/shaders/color_only.fsh");

	// Vertex i is point i of the cloud; molecules map onto points.
	for (size_t i = 0; i < cloud->pointCount(); i++)
	{
		Quarn::Vertex v = cloud->point(i);
		v.extra = glm::vec4(0.f);
		v.color = glm::vec4(0, 0, 0, 1);
		_vertices.push_back(v);
	}
	size_t count = _data ? _data->objects().size() : 0;
	// A molecule without a point keeps -1, and setup leaves it out of the line.
	_pointOf.assign(count, -1);
	for (size_t i = 0; i < cloud->pointCount(); i++)
	{
		HasMetadata *m = cloud->molecule((int)i);
		for (size_t j = 0; j < count && m != nullptr; j++)
		{
			if (_data->objects()[j] == m)
			{
				_pointOf[j] = (int)i;
			}
		}
	}
	setup();
}

void LineSeries::setup()
{
	_order.clear();
	_indices.clear();
	if (_data != nullptr)
	{
		const std::vector<HasMetadata *> &objects = _data->objects();
		for (size_t i = 0; i < objects.size(); i++)
		{
			// The rule's own table: a space with a table of its own (paths,
			// loops) holds the values there, not in the master.
			KeyValues row = objects[i]->metadata(_rule.source());
			auto it = row.find(_rule.header);
			// Besides missing and non-numeric values, this drops NaN, which would break the
			// consistent order the sort needs.
			if (it == row.end() || !it->second.isNumber ||
			    !std::isfinite(it->second.number) || _pointOf[i] < 0)
			{
				continue;
			}
			_order.push_back({(int)i, it->second.number});
		}
	}
	std::stable_sort(_order.begin(), _order.end());
	// GL_LINES reads indices in pairs, so inner points appear twice. Values 3, 1, 2 for molecules
	// 0, 1, 2 give the pairs 1-2 and 2-0; a single molecule gives none.
	for (size_t k = 1; k < _order.size(); k++)
	{
		_indices.push_back((unsigned int)_pointOf[_order[k - 1].molecule]);
		_indices.push_back((unsigned int)_pointOf[_order[k].molecule]);
	}
	addLabels();
	for (Quarn::Vertex &v : _vertices)
	{
		v.color = glm::vec4(0, 0, 0, 1);
	}
	forceRender(true, true);
}

void LineSeries::addLabels()
{
	if (_order.size() < 2)
	{
		return;
	}
	// The label is a set of bits: 1 marks the lowest value, 2 the highest, 3 both.
	if (_rule.label & 1)
	{
		addLabel(_order.front().molecule);
	}
	if (_rule.label & 2)
	{
		addLabel(_order.back().molecule);
	}
}

void LineSeries::addLabel(int molecule)
{
	KeyValues row = _data->objects()[molecule]->metadata(_rule.source());
	auto it = row.find(_rule.header);
	if (row.empty() || it == row.end())
	{
		return;
	}
	// The size and lift of the display's atom labels.
	FloatingText *text = new FloatingText(_rule.header + "/" +
	                                      it->second.text, 1, 0.1);
	text->setPosition(_vertices[_pointOf[molecule]].position);
	addObject(text);
	_labels.push_back(text);
}
