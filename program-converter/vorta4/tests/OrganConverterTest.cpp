// organ
