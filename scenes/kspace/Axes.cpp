/*
 * Draws three arrows as flat quads and lets the user or a background search turn them. The
 * directions in _dirs are the shared state: reorienting, flipping, taking over old arrows and
 * scoring trials change them, and refreshAxes then rewrites the vertices to match. A click stores
 * the picked arrow as the current axis and opens a menu whose tags come back through
 * buttonPressed. A search gets its input copied into _search before its thread starts, and that
 * thread moves the arrows through main-thread jobs.
 */
#include "scenes/kspace/Axes.h"

#include <cmath>
#include <iomanip>
#include <iostream>
#include <sstream>

#include <GL/glew.h>

#include "core/data/HasMetadata.h"
#include "core/data/ObjectData.h"
#include "core/utils/ChemotaxisEngine.h"
#include "core/utils/ClusterSVD.h"
#include "scenes/kspace/ConfSpaceView.h"
#include "scenes/edition.h"
#include "toolkit/Menu.h"
#include "toolkit/Window.h"

Axes::Axes(ObjectData *data, ClusterSVD *cluster, HasMetadata *reference)
: _data(data), _cluster(cluster), _reference(reference)
{
	setName("Axes");
	setUsesProjection(true);
	setRenderType(GL_TRIANGLES);
	_dirs = {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)};
	prepareAxes();
}

Axes::~Axes()
{
	// Destroying a std::thread that is still joinable ends the program, so the search is joined
	// before the members go.
	stop();
}

void Axes::initialisePrograms()
{
	if (vertexShaderFile().empty())
	{
		setVertexShaderFile("assets/shaders/arrows.vsh");
		setFragmentShaderFile("assets/shaders/arrows.fsh");
	}
	if (texture() == 0)
	{
		setImage("assets/images/axis.png");
	}
	IndexResponder::initialisePrograms();
}

// Compares pointers, not ids. The position found doubles as the molecule's row in the
// decomposition; -1 stands for null or not found.
int Axes::indexOf(HasMetadata *object) const
{
	if (_data == nullptr || object == nullptr)
	{
		return -1;
	}
	const std::vector<HasMetadata *> &objects = _data->objects();
	for (size_t i = 0; i < objects.size(); i++)
	{
		if (objects[i] == object)
		{
			return (int)i;
		}
	}
	return -1;
}

glm::vec3 Axes::origin() const
{
	int i = indexOf(_reference);
	if (_cluster == nullptr || i < 0 || (size_t)i >= _cluster->rows())
	{
		return glm::vec3(0.f);
	}
	return _cluster->pointForDisplay(i);
}

void Axes::prepareAxes()
{
	glm::vec3 o = origin();
	{
		// The inner scope releases the mutex before refreshAxes locks it again; std::mutex is not
		// recursive, so holding it across that call would deadlock.
		std::lock_guard<std::mutex> lock(_vertexMutex);
		_vertices.clear();
		_indices.clear();
		const glm::vec2 tex[4] = {{-0.5, 0}, {-0.5, 1}, {0.5, 0}, {0.5, 1}};
		for (int k = 0; k < 3; k++)
		{
			glm::vec3 d = _dirs[k];
			for (int j = 0; j < 4; j++)
			{
				Quarn::Vertex v{};
				// Even corners sit at the tail and odd ones at the tip; the two at one end share a
				// position and differ in texture x alone.
				v.position = (j % 2 == 0) ? o : o + d;
				v.normal = d;
				v.tex = tex[j];
				_vertices.push_back(v);
			}
			unsigned int b = 4 * k;
			// The two triangles share an edge: for the second arrow b is 4, giving 4, 5, 6 and 5,
			// 6, 7.
			_indices.insert(_indices.end(),
			                {b, b + 1, b + 2, b + 1, b + 2, b + 3});
		}
	}
	refreshAxes();
}

void Axes::refreshAxes()
{
	glm::vec3 o = origin();
	{
		std::lock_guard<std::mutex> lock(_vertexMutex);
		for (int k = 0; k < 3 && _vertices.size() >= 12; k++)
		{
			// The reweighting works on a copy, so _dirs keeps the unweighted direction and
			// repeated refreshes do not build on one another.
			glm::vec3 d = _dirs[k];
			if (_cluster != nullptr)
			{
				_cluster->reweight(d);
			}
			for (int j = 0; j < 4; j++)
			{
				Quarn::Vertex &v = _vertices[4 * k + j];
				v.position = (j % 2 == 0) ? o : o + d;
				v.normal = d;
				v.color = glm::vec4(0.f);
			}
		}
	}
	forceRender(true, false);
}

void Axes::reindex()
{
	int offset = indexOffset();
	{
		std::lock_guard<std::mutex> lock(_vertexMutex);
		for (size_t i = 0; i < _vertices.size(); i++)
		{
			// The four vertices of an arrow share one number, counted from 1 after the offset:
			// with offset 10, vertices 4 to 7 get 12.
			_vertices[i].extra.w = offset + (int)(i / 4) + 1;
		}
	}
	forceRender(true, false);
}

// An axis from 0 to 2 sets that arrow's target, a negative one means the current arrow, and a
// negative one with no current arrow clears all three targets. Every direction is then rebuilt
// from its target, so an arrow without one returns to its unit axis even if it had been flipped or
// searched.
void Axes::reorient(int axis, HasMetadata *target)
{
	if (axis >= 0 && axis <= 2)
	{
		_targets[axis] = target;
	}
	else if (axis < 0 && _currentAxis >= 0)
	{
		_targets[_currentAxis] = target;
	}
	else if (axis < 0)
	{
		_targets[0] = _targets[1] = _targets[2] = nullptr;
	}

	int r = indexOf(_reference);
	glm::vec3 ref(0.f);
	if (_cluster != nullptr && r >= 0)
	{
		ref = _cluster->point(r);
	}

	for (int k = 0; k < 3; k++)
	{
		glm::vec3 unit(0.f);
		unit[k] = 1;
		int j = indexOf(_targets[k]);
		glm::vec3 d(0.f);
		if (j >= 0 && _cluster != nullptr)
		{
			d = _cluster->point(j) - ref;
		}
		float length = glm::length(d);
		// A target lying on the reference point has length 0 and would divide to NaN, so it falls
		// back to the unit axis. A difference of (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
		if (j >= 0 && length > 0 && std::isfinite(length))
		{
			_dirs[k] = d / length;
			_changed[k] = true;
		}
		else
		{
			_dirs[k] = unit;
			_changed[k] = false;
		}
	}
	refreshAxes();
}

void Axes::reflect(int axis)
{
	if (axis < 0 || axis > 2)
	{
		return;
	}
	_dirs[axis] = -_dirs[axis];
	refreshAxes();
}

void Axes::takeOldAxes(Axes *old)
{
	if (old == nullptr)
	{
		return;
	}
	for (int k = 0; k < 3; k++)
	{
		_dirs[k] = old->_dirs[k];
		_targets[k] = old->_targets[k];
	}
	// The origin comes from this object's own reference, so the directions taken over are redrawn
	// from the new starting point.
	refreshAxes();
}

std::string Axes::titleForAxis(int axis) const
{
	if (_currentAxis < 0)
	{
		return "";
	}
	int a = axis < 0 ? _currentAxis : axis;
	if (a > 2)
	{
		return "";
	}
	std::string title = "Reference ";
	title += _reference ? _reference->id() : std::string();
	if (_targets[a] != nullptr)
	{
		title += " axis to target " + _targets[a]->id();
	}
	else
	{
		// A displayed slot is translated to the decomposition's axis number: slot 2 reads "PCA
		// axis 5" when axis 5 is shown third.
		size_t shown = _cluster ? _cluster->axis(a) : (size_t)a;
		title += " PCA axis " + std::to_string(shown);
	}
	return title;
}

void Axes::indicesOfObjectsPointedAt(int &reference, int &target,
                                     int axis) const
{
	int a = axis < 0 ? _currentAxis : axis;
	// Without a target both outputs stay untouched, so the caller must set them beforehand.
	if (a < 0 || a > 2 || _targets[a] == nullptr)
	{
		return;
	}
	reference = indexOf(_reference);
	target = indexOf(_targets[a]);
}

std::vector<float> Axes::getMappedVector(int axis) const
{
	size_t n = _cluster ? _cluster->rows() : 0;
	// One entry per row of the decomposition; an axis out of range leaves them all zero.
	std::vector<float> v(n, 0.f);
	int a = axis < 0 ? _currentAxis : axis;
	if (a < 0 || a > 2)
	{
		return v;
	}
	for (size_t k = 0; k < 3 && k < n; k++)
	{
		v[k] = _dirs[a][k];
	}
	return v;
}

void Axes::interacted(int axis, bool hover, bool left)
{
	if (hover || _cluster == nullptr || _reference == nullptr)
	{
		return;
	}
	if (axis < 0 || axis > 2)
	{
		return;
	}
	// Set before the menu is built, because the menu and its later answers act on the current
	// axis.
	_currentAxis = axis;
	assembleMenu();
}

bool Axes::mouseOver()
{
	int v = lastPicked();
	interacted(v < 0 ? -1 : v / 4, true, true);
	return v >= 0;
}

void Axes::unMouseOver()
{
	interacted(-1, true, true);
}

void Axes::click(bool left)
{
	int v = lastPicked();
	interacted(v < 0 ? -1 : v / 4, false, left);
}

void Axes::assembleMenu()
{
	if (_scene == nullptr)
	{
		return;
	}
	Menu *menu = new Menu(_scene, this, "");
	// An edition's hook that returns true has filled the menu itself, and the standard options are
	// then left out.
	if (!edition_hooks().arrowMenu || !edition_hooks().arrowMenu(this, menu))
	{
		if (_data != nullptr)
		{
			_data->editMenu(this, menu);
		}
		menu->addOption("reorient", "reorient");
		menu->addOption("reflect", "reflect");
		if (_scene->colourRule() != nullptr)
		{
			menu->addOption("match colour", "match_colour");
		}
		if (_currentAxis >= 0 && _changed[_currentAxis])
		{
			menu->addOption("reset", "reset");
		}
	}
	double x = _scene->lastX() / _scene->windowWidth();
	double y = _scene->lastY() / _scene->windowHeight();
	menu->setup(x, y, 1);
	_scene->setModal(menu);
}

void Axes::buttonPressed(std::string tag, Button *button)
{
	if (tag == "reorient" && _scene != nullptr)
	{
		_scene->buttonPressed("choose_reorient_molecule", nullptr);
	}
	else if (tag == "match_colour" && _scene != nullptr)
	{
		_scene->buttonPressed("match_colour", nullptr);
	}
	else if (tag == "reflect")
	{
		reflect(_currentAxis);
	}
	else if (tag == "reset")
	{
		reorient(_currentAxis, nullptr);
	}
	else if (_data != nullptr)
	{
		// Tags not handled above go to the data set, which added options of its own in editMenu.
		_data->doRequest(this, tag);
	}
}

// Waits for the search to finish by itself; no signal is sent to cut it short.
void Axes::stop()
{
	if (_worker)
	{
		_worker->join();
		_worker.reset();
	}
}

void Axes::backgroundPrioritise(std::string key)
{
	stop();

	// The search starts on the current arrow (or the first axis), a unit
	// vector: from the zero vector it would have no direction to score.
	_search = Search();
	_search.axis = _currentAxis;
	if (_currentAxis >= 0 && glm::length(_dirs[_currentAxis]) > 0)
	{
		_search.start = glm::normalize(_dirs[_currentAxis]);
	}
	if (_data != nullptr)
	{
		_search.values = _data->numbersForKey(key);
	}
	// Stops at the shorter of the two lists, so each point has the value of the same index and
	// sendJob can loop over the points alone.
	for (size_t i = 0; _cluster && i < _search.values.size() &&
	                   i < _cluster->rows(); i++)
	{
		_search.points.push_back(_cluster->point((int)i));
	}
	_key = key;
	// Started last: the search thread reads _search without a lock.
	_worker.reset(new std::thread(&Axes::prioritiseDirection, this, key));
}

void Axes::prioritiseDirection(std::string key)
{
	std::cout << "Prioritising direction against " << key << std::endl;
	_engine.reset(new ChemotaxisEngine(this));
	float best = 0;
	// An exception leaving a thread's function would end the program; a failed search reports the
	// score it had, 0 if none was read.
	try
	{
		_engine->start();
		best = _engine->bestScore();
	}
	catch (const std::exception &e)
	{
		std::cout << "Direction search failed: " << e.what() << std::endl;
	}

	int axis = _search.axis;
	std::ostringstream info;
	info << "Correlation with colour: " << std::fixed << std::setprecision(6)
	     << best;
	std::string text = info.str();
	addMainThreadJob([this, axis, best, text]() {
		if (axis >= 0)
		{
			_changed[axis] = true;
		}
		_key.clear();
		_lastCorrelation = best;
		if (_scene != nullptr)
		{
			_scene->setInformation(text);
		}
	});
}

// Takes v as an offset from the starting direction, normalises the sum and scores it by the
// correlation between the points' projections and their values. From (1, 0, 0), an offset of (0,
// 1, 0) tries about (0.71, 0.71, 0).
int Axes::sendJob(const std::vector<float> &v)
{
	glm::vec3 u = _search.start;
	for (size_t k = 0; k < 3 && k < v.size(); k++)
	{
		u[k] += v[k];
	}
	float length = glm::length(u);
	// A zero sum has no direction; NaN makes the loop skip every point, and the score ends as 0.
	u = (length > 0) ? u / length : glm::vec3(NAN);

	double n = 0, sx = 0, sxx = 0, sp = 0, spp = 0, sxp = 0;
	for (size_t i = 0; i < _search.points.size(); i++)
	{
		double p = glm::dot(u, _search.points[i]);
		double x = _search.values[i];
		if (!std::isfinite(p) || !std::isfinite(x))
		{
			continue;
		}
		n += 1;
		sx += x;
		sxx += x * x;
		sp += p;
		spp += p * p;
		sxp += x * p;
	}

	int ticket = ++_ticket;

	int axis = _search.axis;
	if (axis >= 0 && length > 0)
	{
		addMainThreadJob([this, axis, u]() {
			_dirs[axis] = u;
			refreshAxes();
		});
	}

	// Pearson correlation from running sums: values 1, 2, 3 with projections 2, 4, 6 give 12 /
	// sqrt(24 * 6) = 1. Constant values or projections give 0 / 0, which counts as 0.
	double r = (n * sxp - sp * sx) /
	           std::sqrt((n * spp - sp * sp) * (n * sxx - sx * sx));
	if (!std::isfinite(r))
	{
		r = 0;
	}
	_scores[ticket] = r;
	return ticket;
}
