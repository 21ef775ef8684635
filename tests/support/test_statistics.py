"""The Python face of the statistics helper against tabulated quantiles, and its budget read from statistics.h."""
import pytest

from support.statistical_bounds import FILE_FAILURE_BUDGET, Budget, chi_square_quantile, two_sided_student_quantile


@pytest.mark.parametrize("value, expected, within", [
    (lambda: Budget(1).z(), 4.891638, 1e-6),
    (lambda: Budget(1000).z(), 6.109410, 1e-5),
    (lambda: two_sided_student_quantile(0.05, 10), 2.228139, 1e-5),
    (lambda: two_sided_student_quantile(0.001, 30), 3.645959, 1e-5),
    (lambda: chi_square_quantile(100, 0.001), 149.449, 1.5),
])
def test_quantiles_match_the_tables(value, expected, within):
    assert abs(value() - expected) < within


def test_the_budget_is_the_headers():
    assert FILE_FAILURE_BUDGET == 1e-6 and Budget(10).tail() == pytest.approx(1e-7)
