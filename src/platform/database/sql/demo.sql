-- Deterministic demo data.
create schema if not exists hb_demo;

create or replace function hb_demo.generate(scale text) returns void language plpgsql as $$
begin
  null;
end $$;
