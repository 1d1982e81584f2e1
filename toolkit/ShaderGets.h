// How a drawable object's arrays become OpenGL buffers and attributes.
#ifndef KELVO_TOOLKIT_SHADERGETS_H
#define KELVO_TOOLKIT_SHADERGETS_H

class ShaderGets
{
public:
	virtual ~ShaderGets() {}
};

#endif
