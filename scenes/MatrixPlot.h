// A matrix of numbers shown as a grid of square coloured cells, one per
// element: rows run along x, columns along y, the longer side spanning one
// unit. A worker may fill the matrix while it is shown; update() (from any
// thread) rebuilds the grid when the matrix changed shape and recolours it,
// but only when it can take the matrix's mutex without waiting, so a frame
// in which the worker holds the matrix keeps the previous picture and
// never blocks. The matrix and its mutex belong to the plot's owner.
#ifndef KELVO_SCENES_MATRIXPLOT_H
#define KELVO_SCENES_MATRIXPLOT_H

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/utils/PCA.h"
#include "toolkit/Image.h"

class ColourLegend;

class MatrixPlot : public Image
{
public:
	MatrixPlot(PCA::Matrix &matrix, std::mutex &mutex);
	virtual ~MatrixPlot();

	virtual void update();

	// Whether the shape of the values last taken differs from the last
	// layout; if so lays the grid out again, keeping the plot's place and
	// size. Called with the vertex mutex held.
	bool checkDimensions();
	void updateColours();
	void prepareSmallVertices();
	void setup();
	glm::vec4 colourForValue(float value) const;

	int rows() const
	{
		return _rows;
	}

	int cols() const
	{
		return _cols;
	}

	size_t cellCount() const
	{
		return _cellMap.size();
	}
private:
	void applyAspect();
	// Copies the matrix's shape and values; the caller holds its mutex.
	void takeValues();

	PCA::Matrix &_matrix;
	std::mutex &_matrixMutex;
	std::map<int, int> _cellMap;
	std::vector<double> _values;
	int _copyRows = 0;
	int _copyCols = 0;
	std::unique_ptr<ColourLegend> _scheme;
	float _stepX = 1;
	float _stepY = 1;
	int _rows = 0;
	int _cols = 0;
};

#endif
