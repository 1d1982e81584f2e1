// Uploads an object's vertex and index arrays as they are, one pair of
// buffers per shader program. Main thread only.
#ifndef KELVO_TOOLKIT_SHADERGETSVERTICES_H
#define KELVO_TOOLKIT_SHADERGETSVERTICES_H

#include <cstddef>
#include <map>

#include "toolkit/ShaderGets.h"

class Renderable;

class ShaderGetsVertices : public ShaderGets
{
public:
	ShaderGetsVertices(Renderable *owner);
	virtual ~ShaderGetsVertices();

	virtual bool setupVBOBuffers();
	virtual bool buffered();
	virtual void prepareBuffers() {}
	virtual void enablePointers();
	virtual void extraVariables();
	virtual void setupExtraVariables();
	virtual void rebufferVertexData();
	virtual void rebufferIndexData();
	virtual size_t vSize();
	virtual const void *vPointer();
	virtual size_t iSize();
	virtual const void *iPointer();

	// Indices in the current program's index buffer, as last uploaded.
	size_t uploadedIndices();

	// Buffers made so far, over every program.
	size_t bufferPairCount() const
	{
		return _vbos.size();
	}
protected:
	Renderable *_owner;
	std::map<unsigned int, unsigned int> _vbos;
	std::map<unsigned int, unsigned int> _ibos;
	std::map<unsigned int, size_t> _indexCounts;
};

#endif
