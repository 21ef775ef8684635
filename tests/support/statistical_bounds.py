"""Bounds for the statistical tests, the Python face of tests/support/statistics.h (whose budget rule it reads).

Each test file may fail a correct program once in a million runs (FILE_FAILURE_BUDGET), shared by the union bound
among its checks: Budget(n).z() is how many standard errors each of n checks of a mean allows."""
import math
import pathlib
import re
from statistics import NormalDist

_HEADER = pathlib.Path(__file__).with_name("statistics.h")
FILE_FAILURE_BUDGET = float(re.search(r"FILE_FAILURE_BUDGET = ([0-9.e+-]+);", _HEADER.read_text()).group(1))


def two_sided_normal_quantile(tail):
    """z with P(|Z| > z) = tail for a standard normal Z."""
    return -NormalDist().inv_cdf(tail / 2)


def student_tail(t, nu):
    """P(|T| > t) for Student's T with nu degrees of freedom, as statistics.h integrates it (x = t/u, Simpson)."""
    c = math.exp(math.lgamma((nu + 1) / 2) - math.lgamma(nu / 2)) / math.sqrt(nu * math.pi)

    def integrand(u):
        return 0.0 if u == 0 else c * (1 + t * t / (nu * u * u)) ** (-(nu + 1) / 2) * t / (u * u)

    steps = 4096
    h = 1 / steps
    total = integrand(0.0) + integrand(1.0) + sum((4 if i % 2 else 2) * integrand(i * h) for i in range(1, steps))
    return 2 * total * h / 3


def two_sided_student_quantile(tail, nu):
    """t with P(|T| > t) = tail for Student's T with nu degrees of freedom."""
    low, high = 0.0, 60.0
    for _ in range(60):
        mid = (low + high) / 2
        if student_tail(mid, nu) > tail:
            low = mid
        else:
            high = mid
    return (low + high) / 2


def chi_square_quantile(df, tail):
    """The chi-square upper quantile at `tail` by Wilson and Hilferty's cube-root transformation."""
    z = two_sided_normal_quantile(2 * tail)
    a = 2 / (9 * df)
    return df * (1 - a + z * math.sqrt(a)) ** 3


class Budget:
    """One file's share of the budget among its `checks` statistical checks."""

    def __init__(self, checks):
        self.checks = checks

    def tail(self):
        return FILE_FAILURE_BUDGET / self.checks

    def z(self, samples=None):
        """Standard errors a mean may stray: known (samples None), or estimated from `samples` values (Student's)."""
        if samples is None:
            return two_sided_normal_quantile(self.tail())
        return two_sided_student_quantile(self.tail(), samples - 1)

    def chi_square_bound(self, df):
        return chi_square_quantile(df, self.tail())
