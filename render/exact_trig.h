#pragma once

// Sine and cosine in plain double arithmetic, the same bits on every platform
// and compiler: the pictures must not depend on which C runtime (or which
// processor instruction) computes a sine. Worked in double-double precision
// and rounded once, so they are correctly rounded for all practical purposes
// (and agree with glibc on every value the demo computes). For |x| up to 2^19.
double exactSin(double x);
double exactCos(double x);
