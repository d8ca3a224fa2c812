-- to_date with an RR (or RRRR) mask: a two-digit year is 2000..2049 for 00..49 and 1950..1999 for 50..99; a
-- year given with more digits is kept. orafce alone reads such a mask as year 1 BC. Found before orafce's
-- to_date on the search path of client SQL; every other mask goes to orafce unchanged.
create or replace function ora_compat.rr_year(p_value oracle.date) returns oracle.date
language sql immutable parallel safe as $$
  select case when y between 0 and 99
              then (p_value::timestamp + make_interval(years => case when y < 50 then 2000 else 1900 end))::oracle.date
              else p_value end
    -- the astronomical year: 1 BC is year 0
    from (select case when extract(year from p_value) < 0 then extract(year from p_value)::int + 1
                      else extract(year from p_value)::int end as y) a
$$;

create or replace function ora_compat.to_date(p_text text, p_format text) returns oracle.date
language sql stable parallel safe as $$
  select case
    when p_format ~* 'rr' then ora_compat.rr_year(oracle.to_date(p_text, pg_catalog.regexp_replace(p_format, 'r{2,4}', 'YYYY', 'gi')))
    else oracle.to_date(p_text, p_format)
  end
$$;
