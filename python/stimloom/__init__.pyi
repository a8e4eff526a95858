import os
from typing import Any, Dict, Iterable, List, Optional, Sequence, TypedDict, Union, Unpack

import pandas as pd

PathLike = Union[str, os.PathLike[str]]

__version__: str

class Error(ValueError): ...

class RunOptions(TypedDict, total=False):
    """The options of read_log that export, check, bids_plan and bids_apply take as keywords."""

    subject_column: Optional[bool]
    zero: str
    dummy_volumes: int
    pulse_code: Optional[str]
    duration_rule: Union[str, int]
    event_types: Optional[Sequence[str]]
    conditions: Optional[PathLike]

class StimloomWarning(UserWarning): ...

def read_log(
    path: PathLike,
    *,
    subject_column: Optional[bool] = ...,
    zero: str = ...,
    dummy_volumes: int = ...,
    pulse_code: Optional[str] = ...,
    duration_rule: Union[str, int] = ...,
    event_types: Optional[Sequence[str]] = ...,
    conditions: Optional[PathLike] = ...,
    modulator: Optional[str] = ...,
) -> pd.DataFrame: ...
def log_facts(path: PathLike) -> Dict[str, Any]: ...
def export(
    paths: Union[PathLike, Iterable[PathLike]],
    format: str = ...,
    out: Optional[PathLike] = ...,
    *,
    modulators: Optional[Sequence[str]] = ...,
    prefix: Optional[str] = ...,
    **options: Unpack[RunOptions],
) -> List[str]: ...

class CheckResult:
    findings: pd.DataFrame
    lines: List[str]
    figures: Dict[str, pd.DataFrame]
    correlation: Dict[str, pd.DataFrame]
    designs: Dict[str, Dict[str, Any]]
    ok: bool
    def report_html(self) -> str: ...

def check(
    paths: Union[PathLike, Iterable[PathLike]],
    *,
    bold: Optional[Union[PathLike, Iterable[PathLike]]] = ...,
    tr: Optional[float] = ...,
    high_pass: float = ...,
    vif_limit: float = ...,
    **options: Unpack[RunOptions],
) -> CheckResult: ...

PLAN_COLUMNS: List[str]

def bids_plan(
    paths: Union[PathLike, Iterable[PathLike]],
    bids_root: PathLike,
    *,
    subject: Optional[str] = ...,
    session: Optional[str] = ...,
    task: Optional[str] = ...,
    overwrite: bool = ...,
    **options: Unpack[RunOptions],
) -> pd.DataFrame: ...
def bids_apply(
    plan: Union[pd.DataFrame, PathLike],
    bids_root: PathLike,
    *,
    overwrite: bool = ...,
    modulators: Optional[Sequence[str]] = ...,
    report: Optional[PathLike] = ...,
    **options: Unpack[RunOptions],
) -> List[str]: ...
