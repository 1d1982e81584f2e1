// The base of every drawable object: its vertex and index arrays, shaders,
// program, texture and matrices, interaction and placement state, and its
// child objects (drawn after it).
// Main thread only, except: edits of the arrays made under _vertexMutex
// followed by forceRender, and deleteOnMainThread, which any thread may use.
#ifndef KELVO_TOOLKIT_RENDERABLE_H
#define KELVO_TOOLKIT_RENDERABLE_H

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "toolkit/HasRenderables.h"
#include "toolkit/Vertex.h"

class QuarnGL;
class ShaderGetsVertices;

class Renderable : public HasRenderables
{
public:
	enum Alignment
	{
		Left = 1,
		Right = 2,
		Centre = 4,
		Top = 8,
		Bottom = 32,
	};

	virtual ~Renderable();

	virtual Renderable *delegate()
	{
		return _delegate;
	}

	virtual void initialisePrograms();
	virtual void render(QuarnGL *gl);
	virtual void test() = 0;

	virtual const std::vector<Quarn::Vertex> &vertices() const
	{
		return _vertices;
	}

	virtual const std::vector<unsigned int> &indices() const
	{
		return _indices;
	}

	virtual void rotateRound(glm::mat3 &m, glm::vec3 c);
	virtual void setPosition(glm::vec3 p);
	virtual void setExtra(glm::vec4 e);
	virtual void setCentre(double x, double y);
	virtual void unMouseOver();
	virtual bool mouseOver()
	{
		return false;
	}
	virtual void undrag() {}
	virtual void triangulate();
	virtual void calculateNormals();
	virtual void click(bool) {}
	virtual void drag(double, double) {}
	virtual unsigned int program() const
	{
		return _program;
	}
	virtual bool hasTexture() const;
	virtual void positionChanged() {}
	virtual void resized(double) {}
	virtual void extraUniforms() {}
	// Binds the object's texture for its draw; the quad binds its own.
	virtual void bindTextures();
	// Draws the uploaded indices with the program, arrays and texture
	// bound; an object may draw a cheaper index set of its own instead.
	virtual void drawElements(size_t uploaded);

	/* Building the arrays */
	Quarn::Vertex *addVertex(float x, float y, float z,
	                         std::vector<Quarn::Vertex> *array = nullptr);
	Quarn::Vertex *addVertex(glm::vec3 pos,
	                         std::vector<Quarn::Vertex> *array = nullptr);
	static void addIndex(std::vector<unsigned int> &indices,
	                     std::vector<Quarn::Vertex> &vertices, int i);
	void addIndex(int i);
	void addIndices(unsigned int a, unsigned int b);
	void addIndices(unsigned int a, unsigned int b, unsigned int c);
	void addIndicesToEnd(std::vector<unsigned int> &indices);
	void appendObject(Renderable *other);
	void copyFrom(Renderable *other);
	void clearVertices();

	/* Colour and per-vertex data */
	void setAlpha(double a);
	void recolour(double r, double g, double b,
	              std::vector<Quarn::Vertex> *array = nullptr);

	/* Position and size */
	glm::vec3 centroid();
	void addToVertexArray(glm::vec3 v, std::vector<Quarn::Vertex> *array);
	void addToVertices(glm::vec3 v);
	void fixCentroid(glm::vec3 p);
	void resize_around_centre(double f, glm::vec3 c, bool saved,
	                          bool moveAnchor, bool recurse);
	void resize(double f, bool saved = false, bool moveAnchor = false,
	            bool recurse = true);
	double averageRadius();
	double envelopeRadius();
	void maximalDim(double *min, double *max, int axis);
	double maximalWidth();
	double maximalHeight();
	void rotateByMatrix(glm::mat3 m);
	void rotateRoundCentre(glm::mat3 m);

	/* Placement */
	void setArbitrary(double x, double y, Alignment a);
	void setLeft(double x, double y);
	void setRight(double x, double y);
	void addAlign(float dx, float dy);
	void realign();
	void realign(double x, double y);
	void setHover(Renderable *h);

	/* Flags and links */
	void setDisabled(bool d)
	{
		_disabled = d;
	}
	bool isDisabled() const
	{
		return _disabled;
	}
	void setSelectable(bool s);
	bool isSelectable() const
	{
		return _selectable;
	}
	void setHighlighted(bool h);
	bool isHighlighted() const
	{
		return _highlighted;
	}
	void setDraggable(bool d)
	{
		_draggable = d;
	}
	bool isDraggable() const
	{
		return _draggable;
	}
	void setDelegate(Renderable *d);
	void reorderIndices();
	void setBackToFront(bool b)
	{
		_backToFront = b;
	}
	void deleteOnMainThread();

	/* Drawing */
	void setVertexShaderFile(std::string file);
	void setFragmentShaderFile(std::string file);
	static void setShaderFile(std::string file, std::string *text,
	                          std::string *name);
	void changeVertexShader(std::string source);
	void changeFragmentShader(std::string source);
	void deletePrograms();
	void runProgram();
	void forceRender(bool vertices = true, bool indices = true);
	void rebufferVertexData();
	void rebufferIndexData();
	void setupVBOBuffers();
	void rebindVBOBuffers();
	unsigned int vaoForContext();
	// The vertex array of the current program, 0 when none; no locking.
	unsigned int currentVao() const;
	void unbindVBOBuffers();
	void deleteVBOBuffers();
	void setImage(std::string file, bool wrap = false);
	void deleteTextures();
	void setUsesProjection(bool on);
	bool usesProjection() const
	{
		return _usesProjection;
	}
	glm::mat4 model();
	glm::mat4 projection();
	glm::mat4 getModel();
	void slabbing();
	void changeToLines();
	void changeToTriangles();

	/* Geometry */
	bool intersectsRay(double x, double y, double *depth);
	bool intersectsPolygon(double x, double y, double *depth);
	int intersectsPoint(double x, double y, double *depth);
	void boundaries(glm::vec3 *min, glm::vec3 *max);
	bool polygonIncludes(glm::vec3 p, unsigned int *triangle);
	glm::vec3 rayTraceToPlane(glm::vec3 origin, unsigned int *triangle,
	                          glm::vec3 dir, bool *behind);
	double intersects(glm::vec3 origin, glm::vec3 dir);
	void changeMidPoint(double x, double y);

	/* Accessors */
	std::vector<Quarn::Vertex> &vertexArray()
	{
		return _vertices;
	}
	std::vector<unsigned int> &indexArray()
	{
		return _indices;
	}
	const std::vector<Quarn::Vertex> &savedVertices() const
	{
		return _savedVertices;
	}
	size_t vertexCount() const
	{
		return _vertices.size();
	}
	size_t indexCount() const
	{
		return _indices.size();
	}
	const std::string &name() const
	{
		return _name;
	}
	void setName(std::string name)
	{
		_name = name;
	}
	unsigned int renderType() const
	{
		return _renderType;
	}
	void setRenderType(unsigned int type)
	{
		_renderType = type;
	}
	void setPickMode(int mode)
	{
		_pickMode = mode;
	}
	int lastPicked() const
	{
		return _lastPicked;
	}
	unsigned int texture() const
	{
		return _texid;
	}
	void setTexture(unsigned int id)
	{
		_texid = id;
	}
	void setForceTexture(bool f)
	{
		_forceTexture = f;
	}
	void setModelMatrix(const glm::mat4 &m)
	{
		_model = m;
	}
	const glm::mat4 &modelMatrix() const
	{
		return _model;
	}
	const std::string &vertexShaderFile() const
	{
		return _vFile;
	}
	const std::string &fragmentShaderFile() const
	{
		return _fFile;
	}
	const std::string &imageFile() const
	{
		return _imageFile;
	}
	Alignment alignment() const
	{
		return _alignment;
	}
	glm::dvec2 anchor() const
	{
		return _anchor;
	}
	Renderable *hover() const
	{
		return _hover;
	}
	float scale() const
	{
		return _scale;
	}
	QuarnGL *surface() const
	{
		return _gl;
	}
	bool pendingVertices() const
	{
		return _rebufferVertices;
	}
	bool pendingIndices() const
	{
		return _rebufferIndices;
	}
	ShaderGetsVertices *buffers() const
	{
		return _buffers;
	}
	std::mutex &vertexMutex()
	{
		return _vertexMutex;
	}
	std::mutex &bufferMutex()
	{
		return _bufferMutex;
	}
protected:
	// Normals of vertices [first, end) summed over the triangles of indices
	// [indexFrom, indexTo); the caller holds the vertex mutex.
	void normalsOver(size_t first, size_t end, size_t indexFrom, size_t indexTo);
	Renderable();
	void markSurfaceChanged();

	std::vector<Quarn::Vertex> _vertices;
	std::vector<unsigned int> _indices;
	std::vector<Quarn::Vertex> _savedVertices;
	unsigned int _renderType = 4;
	bool _backToFront = false;
	std::string _vString;
	std::string _fString;
	std::string _vFile;
	std::string _fFile;
	unsigned int _program = 0;
	glm::mat4 _glModel = glm::mat4(1.f);
	glm::mat4 _model = glm::mat4(1.f);
	glm::mat4 _proj = glm::mat4(1.f);
	unsigned int _texid = 0;
	bool _forceTexture = false;
	std::atomic<bool> _rebufferVertices{false};
	std::atomic<bool> _rebufferIndices{false};
	QuarnGL *_gl = nullptr;
	int _pickMode = 0;
	double _highlightScale = 1.1;
	Renderable *_delegate = nullptr;
	ShaderGetsVertices *_buffers = nullptr;
	std::mutex _vertexMutex;
	std::mutex _bufferMutex;
	std::map<unsigned int, unsigned int> _vaos;
	std::vector<IndexTrio> _trios;
	std::string _name = "generic object";
	bool _disabled = false;
	bool _highlighted = false;
	bool _selectable = false;
	bool _draggable = false;
	bool _usesProjection = false;
	std::string _imageFile;
	Alignment _alignment = (Alignment)0;
	glm::dvec2 _anchor = glm::dvec2(0, 0);
	Renderable *_hover = nullptr;
	float _scale = 1;
	int _lastPicked = -1;

	// Set when this object's shaders failed to build; cleared when they
	// change, so a broken pair is not rebuilt at every frame.
	bool _programFailed = false;
};

// True when p lies inside the triangle, tested in the plane without axis.
bool nPolygon(glm::vec3 p, glm::vec3 *corners, int axis);

#endif
