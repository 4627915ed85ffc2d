# shellcheck shell=bash
# ODBC drivers as the system's odbcinst.ini registers them: sourced by scripts/test and scripts/bench,
# which give each run an odbcinst.ini of its own with the same libraries.

# odbc_driver NAME: the library (the Driver line) of the driver registered as NAME.
odbc_driver() {
    local name=$1 library
    library=$(env -u ODBCSYSINI -u ODBCINSTINI odbcinst -q -d -n "$name" 2>/dev/null |
        sed -n 's/^Driver[[:space:]]*=[[:space:]]*//p' | head -n 1)
    if [[ -z $library ]]; then
        echo "the system's odbcinst.ini has no ODBC driver \"$name\" (odbcinst -q -d lists them)" >&2
        return 1
    fi
    echo "$library"
}
