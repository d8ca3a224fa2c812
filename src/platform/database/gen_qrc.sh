#!/bin/sh
# Regenerates schema.qrc from the SQL files (schema files NNN_*.sql, demo data in demo*.sql).
cd "$(dirname "$0")"
{
  echo '<!DOCTYPE RCC>'
  echo '<RCC version="1.0">'
  echo '<qresource prefix="/hb">'
  for f in sql/[0-9]*.sql; do echo "    <file alias=\"schema/$(basename "$f")\">$f</file>"; done
  for f in sql/demo*.sql; do echo "    <file alias=\"demo/$(basename "$f")\">$f</file>"; done
  echo '</qresource>'
  echo '</RCC>'
} > schema.qrc
