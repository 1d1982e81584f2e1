#ifndef KELVO_HNET_PROBE_H
#define KELVO_HNET_PROBE_H

#include "protons/Connector.h"
#include "toolkit/HasResponder.h"
#include "toolkit/Responder.h"

#include <glm/glm.hpp>
#include <string>
#include <vector>

class Atom;
class Probe;

/** The face of one network variable towards the view: where to draw it,
 *  its state as a short text or image name, and whether it is settled.
 *  Reads its connector afresh on every call. Main thread only. */
class Probe : public HasResponder<Responder<Probe>>
{
public:
	Probe() = default;
	virtual ~Probe() = default;

	virtual const glm::vec3 &position() const { return _position; }
	virtual bool is_text() = 0;
	virtual std::string display() = 0;
	virtual bool is_atom() { return false; }
	virtual bool is_certain() = 0;
	/** True when the variable can take no value at all. */
	virtual bool is_contradiction() = 0;

	void register_probe(Probe *probe) { _probes.push_back(probe); }
	/** Also sets every probe hanging on this one, then sends "alpha". */
	void setAlpha(float alpha);

	Atom *_atom = nullptr;
	glm::vec3 _position = glm::vec3(0.f);
	std::vector<Probe *> _probes;
	glm::vec3 _colour = glm::vec3(0.f);
	float _size = 25;
	float _alpha = 0;
};

class AtomProbe : public Probe
{
public:
	AtomProbe(hnet::Connector<hnet::Atom::Values> &connector, Atom *atom,
	          std::string text);

	bool is_text() override { return true; }
	std::string display() override;
	bool is_atom() override { return true; }
	/** Its own element and every bond and hydrogen hanging on it. */
	bool is_certain() override;
	bool is_contradiction() override;

	hnet::Connector<hnet::Atom::Values> &_connector;
	std::string _text;
};

class HydrogenProbe : public Probe
{
public:
	HydrogenProbe(hnet::Connector<hnet::Hydrogen::Values> &connector,
	              AtomProbe &first, AtomProbe &second);

	bool is_text() override { return true; }
	std::string display() override;
	bool is_certain() override;
	bool is_contradiction() override;

	hnet::Connector<hnet::Hydrogen::Values> &_connector;
	AtomProbe *_first;
	AtomProbe *_second;
};

class BondProbe : public Probe
{
public:
	BondProbe(hnet::Connector<hnet::Bond::Values> &connector, Probe &first,
	          Probe &second);

	/** Drawn where its first end is. */
	const glm::vec3 &position() const override { return _first->position(); }
	bool is_text() override { return false; }
	std::string display() override;
	bool is_certain() override;
	bool is_contradiction() override;

	hnet::Connector<hnet::Bond::Values> &_connector;
	Probe *_first;
	Probe *_second;
};

class CountProbe : public Probe
{
public:
	CountProbe(hnet::Connector<hnet::Count::Values> &connector, Atom *atom);

	bool is_text() override { return false; }
	/** The possible integers joined by "/". */
	std::string display() override;
	bool is_certain() override;
	bool is_contradiction() override;

	hnet::Connector<hnet::Count::Values> &_connector;
};

#endif
