// A cloud of point sprites, one vertex per point, each with one of the
// eight icons of "assets/images/points.png" and a colour, pickable through
// the index target. The vertices are built without a drawing context; the
// picture and shaders are loaded on the first draw. Main thread only.
#ifndef KELVO_SCENES_KSPACE_POINTYVIEW_H
#define KELVO_SCENES_KSPACE_POINTYVIEW_H

#include <glm/glm.hpp>

#include "toolkit/IndexResponder.h"

class PointyView : public IndexResponder
{
public:
	PointyView();
	virtual ~PointyView() {}

	void addPoint(glm::vec3 position, int icon);
	void setPointType(int point, int icon);
	void customiseTexture(Quarn::Vertex &v);
	// Icon 0 and opaque black for every point.
	void reset();

	virtual void reindex();
	virtual size_t requestedIndices();
	// Whether the point, projected, lies strictly inside the box given in
	// device coordinates (corners in either order).
	virtual bool index_in_range(int point, float x1, float y1, float x2,
	                            float y2);
	virtual void extraUniforms();
	virtual bool mouseOver();
	virtual void unMouseOver();
	virtual void initialisePrograms();

	// Rebuilds the points (when there are any) and uploads them again.
	virtual void refresh();
	virtual void makePoints() {}

	size_t pointCount() const
	{
		return _vertices.size();
	}

	const Quarn::Vertex &point(size_t i) const
	{
		return _vertices[i];
	}

	int icon(size_t i) const
	{
		return (int)_vertices[i].tex.y;
	}

	float pointSize() const
	{
		return _size;
	}
protected:
	float _size = 20;
};

#endif
