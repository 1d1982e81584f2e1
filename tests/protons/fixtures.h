/*
 * Lets a test build a proton network by hand, change it through decrees and compare it before and
 * after. Constraints made here register themselves with connectors, declare narrows a connector,
 * and the three counting methods show what a step has changed or left behind.
 */
#ifndef KELVO_TESTS_PROTONS_FIXTURES_H
#define KELVO_TESTS_PROTONS_FIXTURES_H

#include "protons/Connector.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

/* A hand-built proton network: connectors, the constraints over them, and
 * the decrees (user decisions) that narrow it. Constraints are declared
 * after the connectors so that they go first. */
struct HandNet
{
	typedef hnet::Connector<hnet::Bond::Values> BondC;
	typedef hnet::Connector<hnet::Hydrogen::Values> HydrogenC;
	typedef hnet::Connector<hnet::Count::Values> CountC;
	typedef hnet::Connector<hnet::Atom::Values> AtomC;

	/* A deque keeps the addresses of its elements when it grows at the end, so connectors and
	   decrees can be pointed to while more are added. */
	std::deque<BondC> bonds;
	std::deque<HydrogenC> hydrogens;
	std::deque<CountC> counts;
	std::deque<AtomC> atoms;
	std::deque<std::string> decrees;
	/* shared_ptr<void> remembers how to destroy the real type, so constraints of any class share
	   one list. */
	std::vector<std::shared_ptr<void>> constraints;

	HandNet(int nBonds = 0, int nHydrogens = 0, int nCounts = 0)
	: bonds(nBonds), hydrogens(nHydrogens), counts(nCounts)
	{
	}

	~HandNet()
	{
		constraints.clear();
	}

	template <class T, class... Args>
	T *make(Args &&...args)
	{
		auto made = std::make_shared<T>(std::forward<Args>(args)...);
		constraints.push_back(made);
		/* The pointer is borrowed; the list keeps the constraint alive. */
		return made.get();
	}

	/** A fresh decree, used as both source and context. */
	void *newDecree(std::string name)
	{
		decrees.push_back(name);
		/* The address is the identity, so two decrees of the same name stay distinct. */
		return &decrees.back();
	}

	template <class C, class V>
	bool declare(C &c, V v, std::string name = "Declare")
	{
		void *decree = newDecree(name);
		/* As the decree is also the context, forgetting &decrees.back() undoes just this
		   declaration. */
		return c.assign_value(v, decree, decree);
	}

	/** Every value, bonds first, for comparing whole states. */
	std::vector<int> state() const
	{
		std::vector<int> all;
		for (auto &c : bonds) all.push_back(c.value());
		for (auto &c : hydrogens) all.push_back(c.value());
		for (auto &c : counts) all.push_back(c.value());
		for (auto &c : atoms) all.push_back(c.value());
		return all;
	}

	size_t registrations() const
	{
		size_t n = 0;
		for (auto &c : bonds) n += c._checks.size() + c._forgetCallbacks.size();
		for (auto &c : hydrogens) n += c._checks.size() + c._forgetCallbacks.size();
		for (auto &c : counts) n += c._checks.size() + c._forgetCallbacks.size();
		for (auto &c : atoms) n += c._checks.size() + c._forgetCallbacks.size();
		return n;
	}

	size_t filed() const
	{
		size_t n = 0;
		for (auto &c : bonds) n += c._assertions.size();
		for (auto &c : hydrogens) n += c._assertions.size();
		for (auto &c : counts) n += c._assertions.size();
		for (auto &c : atoms) n += c._assertions.size();
		return n;
	}
};

inline hnet::Count::Values counts_of(std::vector<int> const &ints)
{
	return hnet::count_values_from(ints);
}

#endif
