/*
 * Turns a matrix into a grid of coloured squares. A private copy of the shape and values is taken
 * first, and layout and colouring read that copy, never the matrix itself. Layout gives each cell
 * its own vertices and notes where they start in _cellMap, so a later change of values alone can
 * recolour them in place. update() takes the vertex mutex before trying the matrix's, then either
 * lays out again or recolours.
 */
#include "scenes/MatrixPlot.h"

#include <algorithm>
#include <cmath>

#include "core/files/Environment.h"
#include "display/ColourLegend.h"
#include "toolkit/Window.h"

MatrixPlot::MatrixPlot(PCA::Matrix &matrix, std::mutex &mutex)
: Image(Environment::environment().shadingImage), _matrix(matrix),
  _matrixMutex(mutex)
{
	setName("MatrixPlot");
	setFragmentShaderFile("assets/shaders/multiply.fsh");
	_scheme.reset(new ColourLegend(Cluster4x, false, nullptr));
	_scheme->setTitleMenu(false);
	_vertices.clear();
	_indices.clear();
	takeValues();
	// setup() sizes the cells by these two, so they must match the copy before it runs.
	_rows = _copyRows;
	_cols = _copyCols;
	setup();
}

void MatrixPlot::takeValues()
{
	bool any = _matrix.vals != nullptr && _matrix.rows > 0 && _matrix.cols > 0;
	_copyRows = any ? _matrix.rows : 0;
	_copyCols = any ? _matrix.cols : 0;
	size_t n = (size_t)_copyRows * (size_t)_copyCols;
	_values.assign(_matrix.vals, _matrix.vals + n);
}

MatrixPlot::~MatrixPlot()
{
}

void MatrixPlot::setup()
{
	// Cells stay square because both steps come from the longer side: 20 rows by 50 columns gives
	// 0.02 each way. The inner 1 avoids a division by zero for an empty matrix.
	_stepX = 1.f / std::max(1, std::max(_rows, _cols));
	_stepY = _stepX;
	prepareSmallVertices();
	applyAspect();
}

void MatrixPlot::applyAspect()
{
	double a = (double)Window::_height / (double)Window::_width;
	// A window of zero width gives infinity, or NaN if its height is zero too; the plot then keeps
	// equal sides.
	if (a != a || !std::isfinite(a))
	{
		a = 1;
	}
	rescale(a, 1);
}

glm::vec4 MatrixPlot::colourForValue(float value) const
{
	return _scheme->colour(value);
}

void MatrixPlot::prepareSmallVertices()
{
	_cellMap.clear();
	_vertices.clear();
	_indices.clear();
	for (int i = 0; i < _rows; i++)
	{
		for (int j = 0; j < _cols; j++)
		{
			glm::vec2 corner(i * _stepX, j * _stepY);
			glm::vec4 colour = colourForValue(
			    (float)_values[i * _cols + j]);
			int first = (int)_vertices.size();
			const glm::vec2 offsets[] = {{0, 0}, {0, _stepY}, {_stepX, 0},
			                             {_stepX, _stepY}};
			for (const glm::vec2 &o : offsets)
			{
				glm::vec2 at = corner + o;
				Quarn::Vertex v{};
				v.position = glm::vec3(at.x - 0.5f, at.y - 0.5f, 0.f);
				v.tex = glm::vec2(1 - at.x, 1 - at.y);
				v.color = colour;
				_vertices.push_back(v);
			}
			// Two triangles that share the edge between the second and third corners.
			for (int k : {first, first + 1, first + 2,
			              first + 1, first + 2, first + 3})
			{
				_indices.push_back((unsigned int)k);
			}
			// The key is the row-major index into _values: with 50 columns, cell (2, 3) has key
			// 103 and first vertex 412.
			_cellMap[i * _cols + j] = first;
		}
	}
	forceRender(true, true);
}

bool MatrixPlot::checkDimensions()
{
	if (_copyRows == _rows && _copyCols == _cols)
	{
		return false;
	}
	_rows = _copyRows;
	_cols = _copyCols;
	// Read before setup() lays the vertices out at unit size, and put back afterwards.
	float size = scale();
	setup();
	realign();
	resize(size, false, false, true);
	_scale = size;
	return true;
}

void MatrixPlot::updateColours()
{
	for (const auto &cell : _cellMap)
	{
		// The index is in range because update() comes here only when the copy has the shape of
		// the layout.
		glm::vec4 colour = colourForValue((float)_values[cell.first]);
		for (int k = 0; k < 4; k++)
		{
			_vertices[cell.second + k].color = colour;
		}
	}
	forceRender(true, false);
}

void MatrixPlot::update()
{
	std::lock_guard<std::mutex> vertices(_vertexMutex);
	// Shape and values are read under the matrix's own mutex (a worker
	// that reallocates the matrix would otherwise free what a rebuild
	// reads) and copied out, so the worker waits for a copy at most.
	{
		std::unique_lock<std::mutex> matrix(_matrixMutex, std::try_to_lock);
		if (!matrix.owns_lock())
		{
			return;
		}
		takeValues();
	}
	if (!checkDimensions())
	{
		updateColours();
	}
}
